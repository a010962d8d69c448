<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>ConfigDialog</name>
    <message>
        <source>Configuration</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Reduce in tasktray when closing</source>
        <translation>Minimizar en la bandeja del sistema al cerrar</translation>
    </message>
    <message>
        <source>Only while downloading</source>
        <translation>Solo durante la descarga</translation>
    </message>
    <message>
        <source>Connections per file:</source>
        <translation>Conexiones por archivo:</translation>
    </message>
    <message>
        <source>Limit download speed to</source>
        <translation>Limitar la velocidad de descarga a</translation>
    </message>
    <message>
        <source>KiB/s</source>
        <translation>KiB/s</translation>
    </message>
    <message>
        <source>Proxy settings</source>
        <translation>Configuración del proxy</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Sin proxy</translation>
    </message>
    <message>
        <source>Use windows proxy settings</source>
        <translation>Usar la configuración de proxy de Windows</translation>
    </message>
    <message>
        <source>Manual proxy configuration</source>
        <translation>Configuración manual del proxy</translation>
    </message>
    <message>
        <source>Proxy HTTP : </source>
        <translation>Proxy HTTP: </translation>
    </message>
    <message>
        <source>Port :</source>
        <translation>Puerto:</translation>
    </message>
    <message>
        <source>Send logs to support</source>
        <translation>Enviar los registros al soporte técnico</translation>
    </message>
</context>
<context>
    <name>DownloadManager</name>
    <message>
        <source>DownloadManager</source>
        <translation>Gestor de descargas</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Iniciar</translation>
    </message>
    <message>
        <source>Start download</source>
        <translation>Iniciar la descarga</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Pause download</source>
        <translation>Pausar la descarga</translation>
    </message>
    <message>
        <source>Augment priority</source>
        <translation>Aumentar la prioridad</translation>
    </message>
    <message>
        <source>Up download priority</source>
        <translation>Aumentar la prioridad de la descarga</translation>
    </message>
    <message>
        <source>Reduce priority</source>
        <translation>Reducir la prioridad</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Configuración...</translation>
    </message>
    <message>
        <source>View settings</source>
        <translation>Ver la configuración</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Display help</source>
        <translation>Mostrar la ayuda</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Acerca de...</translation>
    </message>
    <message>
        <source>Debug CSS</source>
        <translation>Depurar CSS</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>Salir de la aplicación</translation>
    </message>
    <message>
        <source>Download folder:</source>
        <translation>Carpeta de descargas:</translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation>&amp;Cambiar</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Barra de herramientas</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Velocidad</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Tiempo restante</translation>
    </message>
    <message>
        <source>Querying orvane servers...</source>
        <translation>Consultando los servidores de Orvane...</translation>
    </message>
    <message>
        <source>Invalid order Id</source>
        <translation>Identificador de pedido no válido</translation>
    </message>
    <message>
        <source>The order id provided by your download manager is invalid, try to download your download manager again.</source>
        <translation>El identificador de pedido proporcionado por su gestor de descargas no es válido. Intente descargar de nuevo su gestor de descargas.</translation>
    </message>
    <message>
        <source>Error code: 0001</source>
        <translation>Código de error: 0001</translation>
    </message>
    <message>
        <source>Download expired</source>
        <translation>Descarga caducada</translation>
    </message>
    <message>
        <source>Your download time has expired, please contact customer support.</source>
        <translation>Su plazo de descarga ha caducado. Póngase en contacto con el servicio de atención al cliente.</translation>
    </message>
    <message>
        <source>Error code: 0002</source>
        <translation>Código de error: 0002</translation>
    </message>
    <message>
        <source>Canceled order</source>
        <translation>Pedido cancelado</translation>
    </message>
    <message>
        <source>Your order has been canceled and you can&apos;t download anymore.</source>
        <translation>Su pedido ha sido cancelado y ya no puede descargar.</translation>
    </message>
    <message>
        <source>Error code: 0003</source>
        <translation>Código de error: 0003</translation>
    </message>
    <message>
        <source>Blocked download manager</source>
        <translation>Gestor de descargas bloqueado</translation>
    </message>
    <message>
        <source>This download manager has been blocked for security reasons. Please redownload your download manager.</source>
        <translation>Este gestor de descargas ha sido bloqueado por motivos de seguridad. Vuelva a descargar su gestor de descargas.</translation>
    </message>
    <message>
        <source>Error code: 0004</source>
        <translation>Código de error: 0004</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Error desconocido</translation>
    </message>
    <message>
        <source>An error has occurred while querying the server, please try again later.</source>
        <translation>Se ha producido un error al consultar el servidor. Vuelva a intentarlo más tarde.</translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation>Código de error: %1</translation>
    </message>
    <message>
        <source>Error while querying for order informations</source>
        <translation>Error al consultar la información del pedido</translation>
    </message>
    <message>
        <source>Invalid data received</source>
        <translation>Se han recibido datos no válidos</translation>
    </message>
    <message>
        <source>Please check your connection settings and make sure you can access the internet</source>
        <translation>Compruebe la configuración de su conexión y asegúrese de que puede acceder a Internet</translation>
    </message>
    <message>
        <source>Couldn&apos;t retrieve order informations</source>
        <translation>No se pudo obtener la información del pedido</translation>
    </message>
    <message>
        <source>Not enough space on device</source>
        <translation>No hay suficiente espacio en el dispositivo</translation>
    </message>
    <message>
        <source>There is not enough space left on %1, please free at least %2 of space to start the download</source>
        <translation>No queda suficiente espacio en %1. Libere al menos %2 para iniciar la descarga.</translation>
    </message>
    <message>
        <source>Downloads are finished</source>
        <translation>Las descargas han terminado</translation>
    </message>
    <message>
        <source>All enabled downloads are already finished.</source>
        <translation>Todas las descargas seleccionadas ya han terminado.</translation>
    </message>
    <message>
        <source>Download couldn&apos;t start</source>
        <translation>No se pudo iniciar la descarga</translation>
    </message>
    <message>
        <source>The download manager couldn&apos;t start the download. Maybe something is wrong with the download directory.</source>
        <translation>El gestor de descargas no pudo iniciar la descarga. Puede que haya un problema con la carpeta de descargas.</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Descarga terminada</translation>
    </message>
    <message>
        <source>Download of &apos;%1&apos; has finished</source>
        <translation>La descarga de «%1» ha terminado</translation>
    </message>
    <message>
        <source>Select download destination</source>
        <translation>Seleccione la carpeta de destino de las descargas</translation>
    </message>
    <message numerus="yes">
        <source>Downloads ended, %n product(s) failed</source>
        <translation>
            <numerusform>Descargas terminadas, %n producto ha fallado</numerusform>
            <numerusform>Descargas terminadas, %n productos han fallado</numerusform>
        </translation>
    </message>
    <message>
        <source>Products of the order</source>
        <translation>Productos del pedido</translation>
    </message>
    <message>
        <source>%1 % – %2</source>
        <translation>%1 % – %2</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Descarga fallida</translation>
    </message>
    <message>
        <source>Downloads ended with errors</source>
        <translation>Descargas terminadas con errores</translation>
    </message>
    <message>
        <source>Downloads paused</source>
        <translation>Descargas en pausa</translation>
    </message>
    <message>
        <source>Downloads stopped</source>
        <translation>Descargas detenidas</translation>
    </message>
    <message>
        <source>Every selected product has been downloaded.</source>
        <translation>Se han descargado todos los productos seleccionados.</translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation>Archivo de registro: %1</translation>
    </message>
    <message>
        <source>Order: %1 %2</source>
        <translation>Pedido: %1 %2</translation>
    </message>
    <message>
        <source>Orvane Download Manager %1</source>
        <translation>Orvane Download Manager %1</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation>Reintentar ahora</translation>
    </message>
    <message>
        <source>The download of &apos;%1&apos; failed. Press Start to try again.</source>
        <translation>La descarga de «%1» ha fallado. Pulse Iniciar para volver a intentarlo.</translation>
    </message>
    <message>
        <source>The order query failed. Next try in %1 s.</source>
        <translation>La consulta del pedido ha fallado. Próximo intento en %1 s.</translation>
    </message>
    <message>
        <source>These products failed: %1. Press Start to try them again.</source>
        <translation>Productos con errores: %1. Pulse Iniciar para volver a intentarlo.</translation>
    </message>
    <message>
        <source>This copy names no order.</source>
        <translation>Esta copia no indica ningún pedido.</translation>
    </message>
</context>
<context>
    <name>OrderModel</name>
    <message>
        <source>Queued</source>
        <translation>En cola</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminado</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Abrir carpeta</translation>
    </message>
    <message>
        <source>Launch</source>
        <translation>Ejecutar</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Grabar</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s
Time left: %3</source>
        <translation>Descargando: %1
Velocidad: %2/s
Tiempo restante: %3</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Downloading: %1
Speed: %2/s</source>
        <translation>Descargando: %1
Velocidad: %2/s</translation>
    </message>
</context>
<context>
    <name>ProductFile</name>
    <message>
        <source>%1 (saved as %2)</source>
        <translation>%1 (guardado como %2)</translation>
    </message>
    <message>
        <source>Checking</source>
        <translation>Comprobando</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Descargando</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminado</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>Error while creating file %1</source>
        <translation>Error al crear el archivo %1</translation>
    </message>
    <message>
        <source>Couldn&apos;t create file %1, reason was: %2</source>
        <translation>No se pudo crear el archivo %1. Motivo: %2</translation>
    </message>
    <message>
        <source>Error code %1: %2</source>
        <translation>Código de error %1: %2</translation>
    </message>
    <message>
        <source>The order describes file %1 in a way that cannot be downloaded (%2).</source>
        <translation>El pedido describe el archivo %1 de una forma que impide descargarlo (%2).</translation>
    </message>
    <message>
        <source>Couldn&apos;t write file %1, reason was: %2</source>
        <translation>No se pudo escribir el archivo %1, motivo: %2</translation>
    </message>
    <message>
        <source>Block %1 of file %2 never matched its checksum.</source>
        <translation>El bloque %1 del archivo %2 nunca coincidió con su suma de verificación.</translation>
    </message>
    <message>
        <source>%1 is a link: file %2 is not written through it, and the link and what it leads to are left as they are.</source>
        <translation>%1 es un enlace: el archivo %2 no se escribe a través de él, y el enlace y aquello a lo que apunta quedan intactos.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: file %2 is not written there, and it is left as it is.</source>
        <translation>%1 no es un archivo normal: el archivo %2 no se escribe allí, y se deja intacto.</translation>
    </message>
    <message>
        <source>Couldn&apos;t download file %1, reason was: %2</source>
        <translation>No se pudo descargar el archivo %1, motivo: %2</translation>
    </message>
    <message>
        <source>Couldn&apos;t open file %1, reason was: %2</source>
        <translation>No se pudo abrir el archivo %1, motivo: %2</translation>
    </message>
    <message>
        <source>Retrying in %1 s: %2</source>
        <translation>Reintento en %1 s: %2</translation>
    </message>
    <message>
        <source>Waiting for the network: %1</source>
        <translation>Esperando a la red: %1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Error: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n día</numerusform>
            <numerusform>%n días</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n hora</numerusform>
            <numerusform>%n horas</numerusform>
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
        <translation>El servidor no respondió.</translation>
    </message>
    <message>
        <source>The server stopped sending.</source>
        <translation>El servidor dejó de enviar datos.</translation>
    </message>
    <message>
        <source>The server sent too slowly.</source>
        <translation>El servidor enviaba demasiado despacio.</translation>
    </message>
    <message>
        <source>The connection ended before the whole answer arrived.</source>
        <translation>La conexión terminó antes de que llegara la respuesta completa.</translation>
    </message>
    <message>
        <source>The server refused the connection.</source>
        <translation>El servidor rechazó la conexión.</translation>
    </message>
    <message>
        <source>The server&apos;s name could not be found.</source>
        <translation>No se encontró el nombre del servidor.</translation>
    </message>
    <message>
        <source>The network could not reach the server.</source>
        <translation>La red no pudo llegar al servidor.</translation>
    </message>
    <message>
        <source>The secure connection to the server failed.</source>
        <translation>Falló la conexión segura con el servidor.</translation>
    </message>
    <message>
        <source>The server reported an error (HTTP %1).</source>
        <translation>El servidor informó de un error (HTTP %1).</translation>
    </message>
    <message>
        <source>The server does not offer the file (HTTP %1).</source>
        <translation>El servidor no ofrece el archivo (HTTP %1).</translation>
    </message>
    <message>
        <source>The server did not send the file (HTTP %1).</source>
        <translation>El servidor no envió el archivo (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent a page or other data instead of the file.</source>
        <translation>El servidor envió una página u otros datos en lugar del archivo.</translation>
    </message>
    <message>
        <source>The server redirected to an address that is not allowed.</source>
        <translation>El servidor redirigió a una dirección no permitida.</translation>
    </message>
    <message>
        <source>The file could not be written: %1</source>
        <translation>No se pudo escribir el archivo: %1</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be used.</source>
        <translation>No se pudo usar la respuesta del servidor.</translation>
    </message>
</context>
</TS>
