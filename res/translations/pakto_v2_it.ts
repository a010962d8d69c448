<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reduce in tasktray when closing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only while downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connections per file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit download speed to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KiB/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use windows proxy settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual proxy configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy HTTP : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send logs to support</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DownloadManager</name>
    <message>
        <source>DownloadManager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Augment priority</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up download priority</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reduce priority</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug CSS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Querying orvane servers...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid order Id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The order id provided by your download manager is invalid, try to download your download manager again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code: 0001</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download expired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your download time has expired, please contact customer support.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code: 0002</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceled order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your order has been canceled and you can&apos;t download anymore.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code: 0003</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blocked download manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This download manager has been blocked for security reasons. Please redownload your download manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code: 0004</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has occurred while querying the server, please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error while querying for order informations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid data received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please check your connection settings and make sure you can access the internet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t retrieve order informations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough space on device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is not enough space left on %1, please free at least %2 of space to start the download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads are finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All enabled downloads are already finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download couldn&apos;t start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download manager couldn&apos;t start the download. Maybe something is wrong with the download directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download of &apos;%1&apos; has finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select download destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Downloads ended, %n product(s) failed</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Products of the order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 % – %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads ended with errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every selected product has been downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Order: %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orvane Download Manager %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download of &apos;%1&apos; failed. Press Start to try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The order query failed. Next try in %1 s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These products failed: %1. Press Start to try them again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This copy names no order.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OrderModel</name>
    <message>
        <source>Queued</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Burn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s
Time left: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProductFile</name>
    <message>
        <source>%1 (saved as %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error while creating file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t create file %1, reason was: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The order describes file %1 in a way that cannot be downloaded (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t write file %1, reason was: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Block %1 of file %2 never matched its checksum.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a link: file %2 is not written through it, and the link and what it leads to are left as they are.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a regular file: file %2 is not written there, and it is left as it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t download file %1, reason was: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t open file %1, reason was: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retrying in %1 s: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the network: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sec(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TransferProblem</name>
    <message>
        <source>The server did not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server stopped sending.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sent too slowly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection ended before the whole answer arrived.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s name could not be found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The network could not reach the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The secure connection to the server failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server reported an error (HTTP %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server does not offer the file (HTTP %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not send the file (HTTP %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sent a page or other data instead of the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be used.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
