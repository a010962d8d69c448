<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Reduce in tasktray when closing</source>
        <translation>Beim Schließen in den Infobereich minimieren</translation>
    </message>
    <message>
        <source>Only while downloading</source>
        <translation>Nur während eines Downloads</translation>
    </message>
    <message>
        <source>Connections per file:</source>
        <translation>Verbindungen pro Datei:</translation>
    </message>
    <message>
        <source>Limit download speed to</source>
        <translation>Download-Geschwindigkeit begrenzen auf</translation>
    </message>
    <message>
        <source>KiB/s</source>
        <translation>KiB/s</translation>
    </message>
    <message>
        <source>Proxy settings</source>
        <translation>Proxy-Einstellungen</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Kein Proxy</translation>
    </message>
    <message>
        <source>Use windows proxy settings</source>
        <translation>Proxy-Einstellungen von Windows verwenden</translation>
    </message>
    <message>
        <source>Manual proxy configuration</source>
        <translation>Manuelle Proxy-Konfiguration</translation>
    </message>
    <message>
        <source>Proxy HTTP : </source>
        <translation>HTTP-Proxy: </translation>
    </message>
    <message>
        <source>Port :</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Send logs to support</source>
        <translation>Protokolle an den Support senden</translation>
    </message>
</context>
<context>
    <name>DownloadManager</name>
    <message>
        <source>DownloadManager</source>
        <translation>Download-Manager</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Start download</source>
        <translation>Download starten</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausieren</translation>
    </message>
    <message>
        <source>Pause download</source>
        <translation>Download pausieren</translation>
    </message>
    <message>
        <source>Augment priority</source>
        <translation>Priorität erhöhen</translation>
    </message>
    <message>
        <source>Up download priority</source>
        <translation>Download-Priorität erhöhen</translation>
    </message>
    <message>
        <source>Reduce priority</source>
        <translation>Priorität verringern</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>View settings</source>
        <translation>Einstellungen anzeigen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Display help</source>
        <translation>Hilfe anzeigen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Über das Programm...</translation>
    </message>
    <message>
        <source>Debug CSS</source>
        <translation>CSS debuggen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>Anwendung beenden</translation>
    </message>
    <message>
        <source>Download folder:</source>
        <translation>Download-Ordner:</translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation>&amp;Ändern</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Produkt</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Restzeit</translation>
    </message>
    <message>
        <source>Querying orvane servers...</source>
        <translation>Orvane-Server werden abgefragt...</translation>
    </message>
    <message>
        <source>Invalid order Id</source>
        <translation>Ungültige Bestellnummer</translation>
    </message>
    <message>
        <source>The order id provided by your download manager is invalid, try to download your download manager again.</source>
        <translation>Die von Ihrem Download-Manager übermittelte Bestellnummer ist ungültig. Bitte laden Sie Ihren Download-Manager erneut herunter.</translation>
    </message>
    <message>
        <source>Error code: 0001</source>
        <translation>Fehlercode: 0001</translation>
    </message>
    <message>
        <source>Download expired</source>
        <translation>Download abgelaufen</translation>
    </message>
    <message>
        <source>Your download time has expired, please contact customer support.</source>
        <translation>Ihr Download-Zeitraum ist abgelaufen. Bitte wenden Sie sich an den Kundendienst.</translation>
    </message>
    <message>
        <source>Error code: 0002</source>
        <translation>Fehlercode: 0002</translation>
    </message>
    <message>
        <source>Canceled order</source>
        <translation>Stornierte Bestellung</translation>
    </message>
    <message>
        <source>Your order has been canceled and you can&apos;t download anymore.</source>
        <translation>Ihre Bestellung wurde storniert, ein Download ist nicht mehr möglich.</translation>
    </message>
    <message>
        <source>Error code: 0003</source>
        <translation>Fehlercode: 0003</translation>
    </message>
    <message>
        <source>Blocked download manager</source>
        <translation>Download-Manager gesperrt</translation>
    </message>
    <message>
        <source>This download manager has been blocked for security reasons. Please redownload your download manager.</source>
        <translation>Dieser Download-Manager wurde aus Sicherheitsgründen gesperrt. Bitte laden Sie Ihren Download-Manager erneut herunter.</translation>
    </message>
    <message>
        <source>Error code: 0004</source>
        <translation>Fehlercode: 0004</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>An error has occurred while querying the server, please try again later.</source>
        <translation>Bei der Abfrage des Servers ist ein Fehler aufgetreten. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation>Fehlercode: %1</translation>
    </message>
    <message>
        <source>Error while querying for order informations</source>
        <translation>Fehler beim Abrufen der Bestellinformationen</translation>
    </message>
    <message>
        <source>Invalid data received</source>
        <translation>Ungültige Daten empfangen</translation>
    </message>
    <message>
        <source>Please check your connection settings and make sure you can access the internet</source>
        <translation>Bitte überprüfen Sie Ihre Verbindungseinstellungen und stellen Sie sicher, dass Sie auf das Internet zugreifen können</translation>
    </message>
    <message>
        <source>Couldn&apos;t retrieve order informations</source>
        <translation>Die Bestellinformationen konnten nicht abgerufen werden</translation>
    </message>
    <message>
        <source>Not enough space on device</source>
        <translation>Nicht genügend Speicherplatz auf dem Laufwerk</translation>
    </message>
    <message>
        <source>There is not enough space left on %1, please free at least %2 of space to start the download</source>
        <translation>Auf %1 ist nicht genügend Speicherplatz frei. Bitte geben Sie mindestens %2 frei, um den Download zu starten.</translation>
    </message>
    <message>
        <source>Downloads are finished</source>
        <translation>Downloads abgeschlossen</translation>
    </message>
    <message>
        <source>All enabled downloads are already finished.</source>
        <translation>Alle ausgewählten Downloads sind bereits abgeschlossen.</translation>
    </message>
    <message>
        <source>Download couldn&apos;t start</source>
        <translation>Download konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>The download manager couldn&apos;t start the download. Maybe something is wrong with the download directory.</source>
        <translation>Der Download-Manager konnte den Download nicht starten. Möglicherweise stimmt etwas mit dem Download-Ordner nicht.</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Download abgeschlossen</translation>
    </message>
    <message>
        <source>Download of &apos;%1&apos; has finished</source>
        <translation>Der Download von „%1“ ist abgeschlossen</translation>
    </message>
    <message>
        <source>Select download destination</source>
        <translation>Zielordner für Downloads auswählen</translation>
    </message>
    <message numerus="yes">
        <source>Downloads ended, %n product(s) failed</source>
        <translation>
            <numerusform>Downloads beendet, %n Produkt fehlgeschlagen</numerusform>
            <numerusform>Downloads beendet, %n Produkte fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message>
        <source>Products of the order</source>
        <translation>Produkte der Bestellung</translation>
    </message>
    <message>
        <source>%1 % – %2</source>
        <translation>%1 % – %2</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Download fehlgeschlagen</translation>
    </message>
    <message>
        <source>Downloads ended with errors</source>
        <translation>Downloads mit Fehlern beendet</translation>
    </message>
    <message>
        <source>Downloads paused</source>
        <translation>Downloads angehalten</translation>
    </message>
    <message>
        <source>Downloads stopped</source>
        <translation>Downloads gestoppt</translation>
    </message>
    <message>
        <source>Every selected product has been downloaded.</source>
        <translation>Alle ausgewählten Produkte wurden heruntergeladen.</translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation>Protokolldatei: %1</translation>
    </message>
    <message>
        <source>Order: %1 %2</source>
        <translation>Bestellung: %1 %2</translation>
    </message>
    <message>
        <source>Orvane Download Manager %1</source>
        <translation>Orvane Download Manager %1</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation>Jetzt erneut versuchen</translation>
    </message>
    <message>
        <source>The download of &apos;%1&apos; failed. Press Start to try again.</source>
        <translation>Der Download von „%1“ ist fehlgeschlagen. Mit „Starten“ wird er erneut versucht.</translation>
    </message>
    <message>
        <source>The order query failed. Next try in %1 s.</source>
        <translation>Die Abfrage der Bestellung ist fehlgeschlagen. Nächster Versuch in %1 s.</translation>
    </message>
    <message>
        <source>These products failed: %1. Press Start to try them again.</source>
        <translation>Fehlgeschlagen: %1. Mit „Starten“ werden sie erneut versucht.</translation>
    </message>
    <message>
        <source>This copy names no order.</source>
        <translation>Diese Kopie nennt keine Bestellung.</translation>
    </message>
</context>
<context>
    <name>OrderModel</name>
    <message>
        <source>Queued</source>
        <translation>Wartet</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Ausführen</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Brennen</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s
Time left: %3</source>
        <translation>Download: %1
Geschwindigkeit: %2/s
Restzeit: %3</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s</source>
        <translation>Download: %1
Geschwindigkeit: %2/s</translation>
    </message>
</context>
<context>
    <name>ProductFile</name>
    <message>
        <source>%1 (saved as %2)</source>
        <translation>%1 (gespeichert als %2)</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Wird geprüft</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Wird heruntergeladen</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>Error while creating file %1</source>
        <translation>Fehler beim Erstellen der Datei %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t create file %1, reason was: %2</source>
        <translation>Die Datei %1 konnte nicht erstellt werden. Ursache: %2</translation>
    </message>
    <message>
        <source>Error code %1: %2</source>
        <translation>Fehlercode %1: %2</translation>
    </message>
    <message>
        <source>The order describes file %1 in a way that cannot be downloaded (%2).</source>
        <translation>Die Bestellung beschreibt die Datei %1 so, dass sie nicht heruntergeladen werden kann (%2).</translation>
    </message>
    <message>
        <source>Couldn&apos;t write file %1, reason was: %2</source>
        <translation>Die Datei %1 konnte nicht geschrieben werden, Grund: %2</translation>
    </message>
    <message>
        <source>Block %1 of file %2 never matched its checksum.</source>
        <translation>Block %1 der Datei %2 stimmte nie mit seiner Prüfsumme überein.</translation>
    </message>
    <message>
        <source>%1 is a link: file %2 is not written through it, and the link and what it leads to are left as they are.</source>
        <translation>%1 ist eine Verknüpfung: Die Datei %2 wird nicht über sie geschrieben; die Verknüpfung und ihr Ziel bleiben unverändert.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: file %2 is not written there, and it is left as it is.</source>
        <translation>%1 ist keine gewöhnliche Datei: Die Datei %2 wird dort nicht geschrieben; sie bleibt unverändert.</translation>
    </message>
    <message>
        <source>Couldn&apos;t download file %1, reason was: %2</source>
        <translation>Die Datei %1 konnte nicht heruntergeladen werden, Grund: %2</translation>
    </message>
    <message>
        <source>Couldn&apos;t open file %1, reason was: %2</source>
        <translation>Die Datei %1 konnte nicht geöffnet werden, Grund: %2</translation>
    </message>
    <message>
        <source>Retrying in %1 s: %2</source>
        <translation>Neuer Versuch in %1 s: %2</translation>
    </message>
    <message>
        <source>Waiting for the network: %1</source>
        <translation>Warten auf das Netzwerk: %1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n Tag</numerusform>
            <numerusform>%n Tage</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n Stunde</numerusform>
            <numerusform>%n Stunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min(s)</source>
        <translation>
            <numerusform>%n Min.</numerusform>
            <numerusform>%n Min.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sec(s)</source>
        <translation>
            <numerusform>%n Sek.</numerusform>
            <numerusform>%n Sek.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TransferProblem</name>
    <message>
        <source>The server did not answer.</source>
        <translation>Der Server hat nicht geantwortet.</translation>
    </message>
    <message>
        <source>The server stopped sending.</source>
        <translation>Der Server hat aufgehört zu senden.</translation>
    </message>
    <message>
        <source>The server sent too slowly.</source>
        <translation>Der Server hat zu langsam gesendet.</translation>
    </message>
    <message>
        <source>The connection ended before the whole answer arrived.</source>
        <translation>Die Verbindung endete, bevor die ganze Antwort ankam.</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>Der Server hat die Verbindung abgelehnt.</translation>
    </message>
    <message>
        <source>The server&apos;s name could not be found.</source>
        <translation>Der Name des Servers wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>The network could not reach the server.</source>
        <translation>Das Netzwerk konnte den Server nicht erreichen.</translation>
    </message>
    <message>
        <source>The secure connection to the server failed.</source>
        <translation>Die sichere Verbindung zum Server ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The server reported an error (HTTP %1).</source>
        <translation>Der Server hat einen Fehler gemeldet (HTTP %1).</translation>
    </message>
    <message>
        <source>The server does not offer the file (HTTP %1).</source>
        <translation>Der Server bietet die Datei nicht an (HTTP %1).</translation>
    </message>
    <message>
        <source>The server did not send the file (HTTP %1).</source>
        <translation>Der Server hat die Datei nicht gesendet (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent a page or other data instead of the file.</source>
        <translation>Der Server hat statt der Datei eine Seite oder andere Daten gesendet.</translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed.</source>
        <translation>Der Server hat auf eine nicht erlaubte Adresse umgeleitet.</translation>
    </message>
    <message>
        <source>The file could not be written: %1</source>
        <translation>Die Datei konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be used.</source>
        <translation>Die Antwort des Servers war nicht verwendbar.</translation>
    </message>
</context>
</TS>
