<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sk" sourcelanguage="en">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>Configuration</source>
        <translation>Konfigurácia</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Všeobecné</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Protokol</translation>
    </message>
    <message>
        <source>Reduce in tasktray when closing</source>
        <translation>Pri zatvorení minimalizovať do oblasti oznámení</translation>
    </message>
    <message>
        <source>Only while downloading</source>
        <translation>Iba počas sťahovania</translation>
    </message>
    <message>
        <source>Connections per file:</source>
        <translation>Počet pripojení na súbor:</translation>
    </message>
    <message>
        <source>Limit download speed to</source>
        <translation>Obmedziť rýchlosť sťahovania na</translation>
    </message>
    <message>
        <source>KiB/s</source>
        <translation>KiB/s</translation>
    </message>
    <message>
        <source>Proxy settings</source>
        <translation>Nastavenia proxy</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Bez proxy</translation>
    </message>
    <message>
        <source>Use windows proxy settings</source>
        <translation>Použiť nastavenia proxy systému Windows</translation>
    </message>
    <message>
        <source>Manual proxy configuration</source>
        <translation>Ručná konfigurácia proxy</translation>
    </message>
    <message>
        <source>Proxy HTTP : </source>
        <translation>Proxy HTTP: </translation>
    </message>
    <message>
        <source>Port :</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Send logs to support</source>
        <translation>Odoslať protokoly podpore</translation>
    </message>
</context>
<context>
    <name>DownloadManager</name>
    <message>
        <source>DownloadManager</source>
        <translation>Správca sťahovania</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Spustiť</translation>
    </message>
    <message>
        <source>Start download</source>
        <translation>Spustiť sťahovanie</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pozastaviť</translation>
    </message>
    <message>
        <source>Pause download</source>
        <translation>Pozastaviť sťahovanie</translation>
    </message>
    <message>
        <source>Augment priority</source>
        <translation>Zvýšiť prioritu</translation>
    </message>
    <message>
        <source>Up download priority</source>
        <translation>Zvýšiť prioritu sťahovania</translation>
    </message>
    <message>
        <source>Reduce priority</source>
        <translation>Znížiť prioritu</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Nastavenia...</translation>
    </message>
    <message>
        <source>View settings</source>
        <translation>Zobraziť nastavenia</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Pomocník</translation>
    </message>
    <message>
        <source>Display help</source>
        <translation>Zobraziť pomocníka</translation>
    </message>
    <message>
        <source>About</source>
        <translation>O programe</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>O programe...</translation>
    </message>
    <message>
        <source>Debug CSS</source>
        <translation>Ladiť CSS</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Ukončiť</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>Ukončiť aplikáciu</translation>
    </message>
    <message>
        <source>Download folder:</source>
        <translation>Priečinok na sťahovanie:</translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation>&amp;Zmeniť</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Ukončiť</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Panel nástrojov</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Produkt</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Veľkosť</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stav</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Priebeh</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Rýchlosť</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Zostávajúci čas</translation>
    </message>
    <message>
        <source>Querying orvane servers...</source>
        <translation>Prebieha komunikácia so servermi Orvane...</translation>
    </message>
    <message>
        <source>Invalid order Id</source>
        <translation>Neplatné číslo objednávky</translation>
    </message>
    <message>
        <source>The order id provided by your download manager is invalid, try to download your download manager again.</source>
        <translation>Číslo objednávky, ktoré poskytol váš správca sťahovania, je neplatné. Skúste si správcu sťahovania stiahnuť znova.</translation>
    </message>
    <message>
        <source>Error code: 0001</source>
        <translation>Kód chyby: 0001</translation>
    </message>
    <message>
        <source>Download expired</source>
        <translation>Platnosť sťahovania vypršala</translation>
    </message>
    <message>
        <source>Your download time has expired, please contact customer support.</source>
        <translation>Čas na stiahnutie vypršal, obráťte sa na zákaznícku podporu.</translation>
    </message>
    <message>
        <source>Error code: 0002</source>
        <translation>Kód chyby: 0002</translation>
    </message>
    <message>
        <source>Canceled order</source>
        <translation>Zrušená objednávka</translation>
    </message>
    <message>
        <source>Your order has been canceled and you can&apos;t download anymore.</source>
        <translation>Vaša objednávka bola zrušená a už nemôžete sťahovať.</translation>
    </message>
    <message>
        <source>Error code: 0003</source>
        <translation>Kód chyby: 0003</translation>
    </message>
    <message>
        <source>Blocked download manager</source>
        <translation>Zablokovaný správca sťahovania</translation>
    </message>
    <message>
        <source>This download manager has been blocked for security reasons. Please redownload your download manager.</source>
        <translation>Tento správca sťahovania bol z bezpečnostných dôvodov zablokovaný. Stiahnite si správcu sťahovania znova.</translation>
    </message>
    <message>
        <source>Error code: 0004</source>
        <translation>Kód chyby: 0004</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Neznáma chyba</translation>
    </message>
    <message>
        <source>An error has occurred while querying the server, please try again later.</source>
        <translation>Pri komunikácii so serverom sa vyskytla chyba, skúste to znova neskôr.</translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation>Kód chyby: %1</translation>
    </message>
    <message>
        <source>Error while querying for order informations</source>
        <translation>Chyba pri získavaní informácií o objednávke</translation>
    </message>
    <message>
        <source>Invalid data received</source>
        <translation>Boli prijaté neplatné údaje</translation>
    </message>
    <message>
        <source>Please check your connection settings and make sure you can access the internet</source>
        <translation>Skontrolujte nastavenia pripojenia a uistite sa, že máte prístup na internet</translation>
    </message>
    <message>
        <source>Couldn&apos;t retrieve order informations</source>
        <translation>Nepodarilo sa získať informácie o objednávke</translation>
    </message>
    <message>
        <source>Not enough space on device</source>
        <translation>Na zariadení nie je dostatok miesta</translation>
    </message>
    <message>
        <source>There is not enough space left on %1, please free at least %2 of space to start the download</source>
        <translation>Na %1 nie je dostatok voľného miesta, uvoľnite aspoň %2, aby bolo možné spustiť sťahovanie.</translation>
    </message>
    <message>
        <source>Downloads are finished</source>
        <translation>Sťahovanie je dokončené</translation>
    </message>
    <message>
        <source>All enabled downloads are already finished.</source>
        <translation>Všetky vybrané položky sú už stiahnuté.</translation>
    </message>
    <message>
        <source>Download couldn&apos;t start</source>
        <translation>Sťahovanie sa nepodarilo spustiť</translation>
    </message>
    <message>
        <source>The download manager couldn&apos;t start the download. Maybe something is wrong with the download directory.</source>
        <translation>Správca sťahovania nemohol spustiť sťahovanie. Možno je problém s priečinkom na sťahovanie.</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Sťahovanie dokončené</translation>
    </message>
    <message>
        <source>Download of &apos;%1&apos; has finished</source>
        <translation>Sťahovanie „%1“ sa dokončilo</translation>
    </message>
    <message>
        <source>Select download destination</source>
        <translation>Vyberte cieľový priečinok na sťahovanie</translation>
    </message>
    <message numerus="yes">
        <source>Downloads ended, %n product(s) failed</source>
        <translation>
            <numerusform>Sťahovanie skončené, %n produkt zlyhal</numerusform>
            <numerusform>Sťahovanie skončené, %n produkty zlyhali</numerusform>
            <numerusform>Sťahovanie skončené, %n produktov zlyhalo</numerusform>
        </translation>
    </message>
    <message>
        <source>Products of the order</source>
        <translation>Produkty objednávky</translation>
    </message>
    <message>
        <source>%1 % – %2</source>
        <translation>%1 % – %2</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Sťahovanie zlyhalo</translation>
    </message>
    <message>
        <source>Downloads ended with errors</source>
        <translation>Sťahovanie skončilo s chybami</translation>
    </message>
    <message>
        <source>Downloads paused</source>
        <translation>Sťahovanie pozastavené</translation>
    </message>
    <message>
        <source>Downloads stopped</source>
        <translation>Sťahovanie zastavené</translation>
    </message>
    <message>
        <source>Every selected product has been downloaded.</source>
        <translation>Všetky vybrané produkty sú stiahnuté.</translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation>Súbor záznamu: %1</translation>
    </message>
    <message>
        <source>Order: %1 %2</source>
        <translation>Objednávka: %1 %2</translation>
    </message>
    <message>
        <source>Orvane Download Manager %1</source>
        <translation>Orvane Download Manager %1</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Skúsiť znova</translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation>Skúsiť znova teraz</translation>
    </message>
    <message>
        <source>The download of &apos;%1&apos; failed. Press Start to try again.</source>
        <translation>Sťahovanie „%1“ zlyhalo. Stlačte Spustiť a skúste to znova.</translation>
    </message>
    <message>
        <source>The order query failed. Next try in %1 s.</source>
        <translation>Dopyt na objednávku zlyhal. Ďalší pokus o %1 s.</translation>
    </message>
    <message>
        <source>These products failed: %1. Press Start to try them again.</source>
        <translation>Zlyhané produkty: %1. Stlačte Spustiť a skúste to znova.</translation>
    </message>
    <message>
        <source>This copy names no order.</source>
        <translation>Táto kópia neuvádza žiadnu objednávku.</translation>
    </message>
</context>
<context>
    <name>OrderModel</name>
    <message>
        <source>Queued</source>
        <translation>Čaká</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Paused</source>
        <translation>Pozastavené</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Dokončené</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Otvoriť priečinok</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Otvoriť</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Napáliť</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s
Time left: %3</source>
        <translation>Sťahuje sa: %1
Rýchlosť: %2/s
Zostávajúci čas: %3</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Chyba</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s</source>
        <translation>Sťahuje sa: %1
Rýchlosť: %2/s</translation>
    </message>
</context>
<context>
    <name>ProductFile</name>
    <message>
        <source>%1 (saved as %2)</source>
        <translation>%1 (uložené ako %2)</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Kontroluje sa</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Sťahuje sa</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pozastavené</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Dokončené</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Chyba</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>Error while creating file %1</source>
        <translation>Chyba pri vytváraní súboru %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t create file %1, reason was: %2</source>
        <translation>Súbor %1 sa nepodarilo vytvoriť, dôvod: %2</translation>
    </message>
    <message>
        <source>Error code %1: %2</source>
        <translation>Kód chyby %1: %2</translation>
    </message>
    <message>
        <source>The order describes file %1 in a way that cannot be downloaded (%2).</source>
        <translation>Objednávka popisuje súbor %1 tak, že ho nemožno stiahnuť (%2).</translation>
    </message>
    <message>
        <source>Couldn&apos;t write file %1, reason was: %2</source>
        <translation>Súbor %1 sa nepodarilo zapísať, dôvod: %2</translation>
    </message>
    <message>
        <source>Block %1 of file %2 never matched its checksum.</source>
        <translation>Blok %1 súboru %2 sa nikdy nezhodoval so svojím kontrolným súčtom.</translation>
    </message>
    <message>
        <source>%1 is a link: file %2 is not written through it, and the link and what it leads to are left as they are.</source>
        <translation>%1 je odkaz: súbor %2 sa cezeň nezapisuje a odkaz aj to, na čo vedie, zostávajú nedotknuté.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: file %2 is not written there, and it is left as it is.</source>
        <translation>%1 nie je bežný súbor: súbor %2 sa tam nezapisuje a zostáva nedotknutý.</translation>
    </message>
    <message>
        <source>Couldn&apos;t download file %1, reason was: %2</source>
        <translation>Súbor %1 sa nepodarilo stiahnuť, dôvod: %2</translation>
    </message>
    <message>
        <source>Couldn&apos;t open file %1, reason was: %2</source>
        <translation>Súbor %1 sa nepodarilo otvoriť, dôvod: %2</translation>
    </message>
    <message>
        <source>Retrying in %1 s: %2</source>
        <translation>Nový pokus o %1 s: %2</translation>
    </message>
    <message>
        <source>Waiting for the network: %1</source>
        <translation>Čaká sa na sieť: %1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Chyba: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n deň</numerusform>
            <numerusform>%n dni</numerusform>
            <numerusform>%n dní</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n hodina</numerusform>
            <numerusform>%n hodiny</numerusform>
            <numerusform>%n hodín</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min(s)</source>
        <translation>
            <numerusform>%n minúta</numerusform>
            <numerusform>%n minúty</numerusform>
            <numerusform>%n minút</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sec(s)</source>
        <translation>
            <numerusform>%n sekunda</numerusform>
            <numerusform>%n sekundy</numerusform>
            <numerusform>%n sekúnd</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TransferProblem</name>
    <message>
        <source>The server did not answer.</source>
        <translation>Server neodpovedal.</translation>
    </message>
    <message>
        <source>The server stopped sending.</source>
        <translation>Server prestal posielať dáta.</translation>
    </message>
    <message>
        <source>The server sent too slowly.</source>
        <translation>Server posielal príliš pomaly.</translation>
    </message>
    <message>
        <source>The connection ended before the whole answer arrived.</source>
        <translation>Spojenie sa skončilo skôr, ako prišla celá odpoveď.</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>Server odmietol spojenie.</translation>
    </message>
    <message>
        <source>The server&apos;s name could not be found.</source>
        <translation>Názov servera sa nepodarilo nájsť.</translation>
    </message>
    <message>
        <source>The network could not reach the server.</source>
        <translation>Sieť sa k serveru nedostala.</translation>
    </message>
    <message>
        <source>The secure connection to the server failed.</source>
        <translation>Zabezpečené spojenie so serverom zlyhalo.</translation>
    </message>
    <message>
        <source>The server reported an error (HTTP %1).</source>
        <translation>Server ohlásil chybu (HTTP %1).</translation>
    </message>
    <message>
        <source>The server does not offer the file (HTTP %1).</source>
        <translation>Server súbor neponúka (HTTP %1).</translation>
    </message>
    <message>
        <source>The server did not send the file (HTTP %1).</source>
        <translation>Server súbor neposlal (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent a page or other data instead of the file.</source>
        <translation>Server namiesto súboru poslal stránku alebo iné dáta.</translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed.</source>
        <translation>Server presmeroval na nepovolenú adresu.</translation>
    </message>
    <message>
        <source>The file could not be written: %1</source>
        <translation>Súbor sa nepodarilo zapísať: %1</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be used.</source>
        <translation>Odpoveď servera sa nedala použiť.</translation>
    </message>
</context>
</TS>
