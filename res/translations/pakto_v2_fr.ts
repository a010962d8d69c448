<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>Configuration</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Reduce in tasktray when closing</source>
        <translation>Réduire dans la zone de notification à la fermeture</translation>
    </message>
    <message>
        <source>Only while downloading</source>
        <translation>Uniquement pendant le téléchargement</translation>
    </message>
    <message>
        <source>Connections per file:</source>
        <translation>Connexions par fichier :</translation>
    </message>
    <message>
        <source>Limit download speed to</source>
        <translation>Limiter la vitesse de téléchargement à</translation>
    </message>
    <message>
        <source>KiB/s</source>
        <translation>Kio/s</translation>
    </message>
    <message>
        <source>Proxy settings</source>
        <translation>Paramètres du proxy</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Aucun proxy</translation>
    </message>
    <message>
        <source>Use windows proxy settings</source>
        <translation>Utiliser les paramètres proxy de Windows</translation>
    </message>
    <message>
        <source>Manual proxy configuration</source>
        <translation>Configuration manuelle du proxy</translation>
    </message>
    <message>
        <source>Proxy HTTP : </source>
        <translation>Proxy HTTP : </translation>
    </message>
    <message>
        <source>Port :</source>
        <translation>Port :</translation>
    </message>
    <message>
        <source>Send logs to support</source>
        <translation>Envoyer le journal au support</translation>
    </message>
</context>
<context>
    <name>DownloadManager</name>
    <message>
        <source>DownloadManager</source>
        <translation>Gestionnaire de téléchargement</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Start download</source>
        <translation>Démarrer le téléchargement</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Pause download</source>
        <translation>Suspendre le téléchargement</translation>
    </message>
    <message>
        <source>Augment priority</source>
        <translation>Augmenter la priorité</translation>
    </message>
    <message>
        <source>Up download priority</source>
        <translation>Augmenter la priorité du téléchargement</translation>
    </message>
    <message>
        <source>Reduce priority</source>
        <translation>Réduire la priorité</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Paramètres...</translation>
    </message>
    <message>
        <source>View settings</source>
        <translation>Afficher les paramètres</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Display help</source>
        <translation>Afficher l&apos;aide</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>À propos...</translation>
    </message>
    <message>
        <source>Debug CSS</source>
        <translation>Déboguer le CSS</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>Quitter l&apos;application</translation>
    </message>
    <message>
        <source>Download folder:</source>
        <translation>Dossier de téléchargement :</translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation>&amp;Modifier</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Barre d&apos;outils</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Produit</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Temps restant</translation>
    </message>
    <message>
        <source>Querying orvane servers...</source>
        <translation>Interrogation des serveurs Orvane...</translation>
    </message>
    <message>
        <source>Invalid order Id</source>
        <translation>Identifiant de commande invalide</translation>
    </message>
    <message>
        <source>The order id provided by your download manager is invalid, try to download your download manager again.</source>
        <translation>L&apos;identifiant de commande fourni par votre gestionnaire de téléchargement est invalide. Veuillez télécharger à nouveau votre gestionnaire de téléchargement.</translation>
    </message>
    <message>
        <source>Error code: 0001</source>
        <translation>Code d&apos;erreur : 0001</translation>
    </message>
    <message>
        <source>Download expired</source>
        <translation>Téléchargement expiré</translation>
    </message>
    <message>
        <source>Your download time has expired, please contact customer support.</source>
        <translation>Votre délai de téléchargement a expiré, veuillez contacter le service client.</translation>
    </message>
    <message>
        <source>Error code: 0002</source>
        <translation>Code d&apos;erreur : 0002</translation>
    </message>
    <message>
        <source>Canceled order</source>
        <translation>Commande annulée</translation>
    </message>
    <message>
        <source>Your order has been canceled and you can&apos;t download anymore.</source>
        <translation>Votre commande a été annulée et vous ne pouvez plus télécharger.</translation>
    </message>
    <message>
        <source>Error code: 0003</source>
        <translation>Code d&apos;erreur : 0003</translation>
    </message>
    <message>
        <source>Blocked download manager</source>
        <translation>Gestionnaire de téléchargement bloqué</translation>
    </message>
    <message>
        <source>This download manager has been blocked for security reasons. Please redownload your download manager.</source>
        <translation>Ce gestionnaire de téléchargement a été bloqué pour des raisons de sécurité. Veuillez télécharger à nouveau votre gestionnaire de téléchargement.</translation>
    </message>
    <message>
        <source>Error code: 0004</source>
        <translation>Code d&apos;erreur : 0004</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>An error has occurred while querying the server, please try again later.</source>
        <translation>Une erreur s&apos;est produite lors de l&apos;interrogation du serveur, veuillez réessayer plus tard.</translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation>Code d&apos;erreur : %1</translation>
    </message>
    <message>
        <source>Error while querying for order informations</source>
        <translation>Erreur lors de la récupération des informations de commande</translation>
    </message>
    <message>
        <source>Invalid data received</source>
        <translation>Données reçues invalides</translation>
    </message>
    <message>
        <source>Please check your connection settings and make sure you can access the internet</source>
        <translation>Veuillez vérifier vos paramètres de connexion et vous assurer que vous avez accès à Internet</translation>
    </message>
    <message>
        <source>Couldn&apos;t retrieve order informations</source>
        <translation>Impossible de récupérer les informations de commande</translation>
    </message>
    <message>
        <source>Not enough space on device</source>
        <translation>Espace insuffisant sur le périphérique</translation>
    </message>
    <message>
        <source>There is not enough space left on %1, please free at least %2 of space to start the download</source>
        <translation>Il n&apos;y a plus assez d&apos;espace sur %1, veuillez libérer au moins %2 pour démarrer le téléchargement.</translation>
    </message>
    <message>
        <source>Downloads are finished</source>
        <translation>Téléchargements terminés</translation>
    </message>
    <message>
        <source>All enabled downloads are already finished.</source>
        <translation>Tous les téléchargements sélectionnés sont déjà terminés.</translation>
    </message>
    <message>
        <source>Download couldn&apos;t start</source>
        <translation>Impossible de démarrer le téléchargement</translation>
    </message>
    <message>
        <source>The download manager couldn&apos;t start the download. Maybe something is wrong with the download directory.</source>
        <translation>Le gestionnaire de téléchargement n&apos;a pas pu démarrer le téléchargement. Le dossier de téléchargement pose peut-être problème.</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Téléchargement terminé</translation>
    </message>
    <message>
        <source>Download of &apos;%1&apos; has finished</source>
        <translation>Le téléchargement de « %1 » est terminé</translation>
    </message>
    <message>
        <source>Select download destination</source>
        <translation>Choisir le dossier de destination des téléchargements</translation>
    </message>
    <message numerus="yes">
        <source>Downloads ended, %n product(s) failed</source>
        <translation>
            <numerusform>Téléchargements terminés, %n produit en échec</numerusform>
            <numerusform>Téléchargements terminés, %n produits en échec</numerusform>
        </translation>
    </message>
    <message>
        <source>Products of the order</source>
        <translation>Produits de la commande</translation>
    </message>
    <message>
        <source>%1 % – %2</source>
        <translation>%1 % – %2</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Échec du téléchargement</translation>
    </message>
    <message>
        <source>Downloads ended with errors</source>
        <translation>Téléchargements terminés avec des erreurs</translation>
    </message>
    <message>
        <source>Downloads paused</source>
        <translation>Téléchargements en pause</translation>
    </message>
    <message>
        <source>Downloads stopped</source>
        <translation>Téléchargements arrêtés</translation>
    </message>
    <message>
        <source>Every selected product has been downloaded.</source>
        <translation>Tous les produits sélectionnés ont été téléchargés.</translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation>Fichier journal : %1</translation>
    </message>
    <message>
        <source>Order: %1 %2</source>
        <translation>Commande : %1 %2</translation>
    </message>
    <message>
        <source>Orvane Download Manager %1</source>
        <translation>Orvane Download Manager %1</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation>Réessayer maintenant</translation>
    </message>
    <message>
        <source>The download of &apos;%1&apos; failed. Press Start to try again.</source>
        <translation>Le téléchargement de « %1 » a échoué. Cliquez sur Démarrer pour réessayer.</translation>
    </message>
    <message>
        <source>The order query failed. Next try in %1 s.</source>
        <translation>La demande de la commande a échoué. Prochain essai dans %1 s.</translation>
    </message>
    <message>
        <source>These products failed: %1. Press Start to try them again.</source>
        <translation>Produits en échec : %1. Cliquez sur Démarrer pour réessayer.</translation>
    </message>
    <message>
        <source>This copy names no order.</source>
        <translation>Cette copie ne désigne aucune commande.</translation>
    </message>
</context>
<context>
    <name>OrderModel</name>
    <message>
        <source>Queued</source>
        <translation>En attente</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Paused</source>
        <translation>En pause</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Lancer</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Graver</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s
Time left: %3</source>
        <translation>Téléchargement : %1
Vitesse : %2/s
Temps restant : %3</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s</source>
        <translation>Téléchargement : %1
Vitesse : %2/s</translation>
    </message>
</context>
<context>
    <name>ProductFile</name>
    <message>
        <source>%1 (saved as %2)</source>
        <translation>%1 (enregistré sous %2)</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Vérification</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Téléchargement</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pause</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>Error while creating file %1</source>
        <translation>Erreur lors de la création du fichier %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t create file %1, reason was: %2</source>
        <translation>Impossible de créer le fichier %1, raison : %2</translation>
    </message>
    <message>
        <source>Error code %1: %2</source>
        <translation>Code d&apos;erreur %1 : %2</translation>
    </message>
    <message>
        <source>The order describes file %1 in a way that cannot be downloaded (%2).</source>
        <translation>La commande décrit le fichier %1 d&apos;une manière qui empêche de le télécharger (%2).</translation>
    </message>
    <message>
        <source>Couldn&apos;t write file %1, reason was: %2</source>
        <translation>Impossible d&apos;écrire le fichier %1, raison : %2</translation>
    </message>
    <message>
        <source>Block %1 of file %2 never matched its checksum.</source>
        <translation>Le bloc %1 du fichier %2 n&apos;a jamais correspondu à sa somme de contrôle.</translation>
    </message>
    <message>
        <source>%1 is a link: file %2 is not written through it, and the link and what it leads to are left as they are.</source>
        <translation>%1 est un lien : le fichier %2 n&apos;est pas écrit à travers lui, et le lien comme sa cible restent intacts.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: file %2 is not written there, and it is left as it is.</source>
        <translation>%1 n&apos;est pas un fichier ordinaire : le fichier %2 n&apos;y est pas écrit, et il reste intact.</translation>
    </message>
    <message>
        <source>Couldn&apos;t download file %1, reason was: %2</source>
        <translation>Impossible de télécharger le fichier %1, raison : %2</translation>
    </message>
    <message>
        <source>Couldn&apos;t open file %1, reason was: %2</source>
        <translation>Impossible d&apos;ouvrir le fichier %1, raison : %2</translation>
    </message>
    <message>
        <source>Retrying in %1 s: %2</source>
        <translation>Nouvel essai dans %1 s : %2</translation>
    </message>
    <message>
        <source>Waiting for the network: %1</source>
        <translation>En attente du réseau : %1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Erreur : %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n jour</numerusform>
            <numerusform>%n jours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n heure</numerusform>
            <numerusform>%n heures</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min(s)</source>
        <translation>
            <numerusform>%n min</numerusform>
            <numerusform>%n min</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sec(s)</source>
        <translation>
            <numerusform>%n s</numerusform>
            <numerusform>%n s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TransferProblem</name>
    <message>
        <source>The server did not answer.</source>
        <translation>Le serveur n&apos;a pas répondu.</translation>
    </message>
    <message>
        <source>The server stopped sending.</source>
        <translation>Le serveur a cessé d&apos;envoyer des données.</translation>
    </message>
    <message>
        <source>The server sent too slowly.</source>
        <translation>Le serveur envoyait trop lentement.</translation>
    </message>
    <message>
        <source>The connection ended before the whole answer arrived.</source>
        <translation>La connexion s&apos;est terminée avant l&apos;arrivée de la réponse complète.</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>Le serveur a refusé la connexion.</translation>
    </message>
    <message>
        <source>The server&apos;s name could not be found.</source>
        <translation>Le nom du serveur est introuvable.</translation>
    </message>
    <message>
        <source>The network could not reach the server.</source>
        <translation>Le réseau n&apos;a pas pu joindre le serveur.</translation>
    </message>
    <message>
        <source>The secure connection to the server failed.</source>
        <translation>La connexion sécurisée au serveur a échoué.</translation>
    </message>
    <message>
        <source>The server reported an error (HTTP %1).</source>
        <translation>Le serveur a signalé une erreur (HTTP %1).</translation>
    </message>
    <message>
        <source>The server does not offer the file (HTTP %1).</source>
        <translation>Le serveur ne propose pas le fichier (HTTP %1).</translation>
    </message>
    <message>
        <source>The server did not send the file (HTTP %1).</source>
        <translation>Le serveur n&apos;a pas envoyé le fichier (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent a page or other data instead of the file.</source>
        <translation>Le serveur a envoyé une page ou d&apos;autres données au lieu du fichier.</translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed.</source>
        <translation>Le serveur a redirigé vers une adresse non autorisée.</translation>
    </message>
    <message>
        <source>The file could not be written: %1</source>
        <translation>Impossible d&apos;écrire le fichier : %1</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be used.</source>
        <translation>La réponse du serveur est inutilisable.</translation>
    </message>
</context>
</TS>
