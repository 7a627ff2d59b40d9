<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>Bookmarks</name>
    <message>
        <source>Note: </source>
        <translation>Nota: </translation>
    </message>
    <message>
        <source>The bookmark or note could not be saved in %1, so it has been taken back: %2</source>
        <translation>No se ha podido guardar el marcador o la nota en %1, por lo que se ha deshecho el cambio: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is open for reading only. Bookmarks and notes are kept until the program ends, but they will not be saved in the file.</source>
        <translation>La base de datos de diagnóstico %1 está abierta solo para lectura. Los marcadores y las notas se conservan hasta que se cierre el programa, pero no se guardarán en el archivo.</translation>
    </message>
</context>
<context>
    <name>ChmFile</name>
    <message>
        <source>its directory is damaged (an entry runs past its chunk)</source>
        <translation>su directorio está dañado (una entrada sobrepasa su bloque)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is empty, too long or runs past its chunk)</source>
        <translation>su directorio está dañado (un nombre está vacío, es demasiado largo o sobrepasa su bloque)</translation>
    </message>
    <message>
        <source>it is not a compiled help file</source>
        <translation>no es un archivo de ayuda compilado</translation>
    </message>
    <message>
        <source>its header is damaged</source>
        <translation>su encabezado está dañado</translation>
    </message>
    <message>
        <source>its directory lies outside the file</source>
        <translation>su directorio está fuera del archivo</translation>
    </message>
    <message>
        <source>its directory is larger than a help file&apos;s can be</source>
        <translation>su directorio es mayor de lo que puede ser el de un archivo de ayuda</translation>
    </message>
    <message>
        <source>its header is damaged (the data would start past the end of the file)</source>
        <translation>su encabezado está dañado (los datos empezarían después del final del archivo)</translation>
    </message>
    <message>
        <source>its directory is damaged</source>
        <translation>su directorio está dañado</translation>
    </message>
    <message>
        <source>its directory is damaged (impossible chunk size)</source>
        <translation>su directorio está dañado (tamaño de bloque imposible)</translation>
    </message>
    <message>
        <source>its directory is damaged (no chunks)</source>
        <translation>su directorio está dañado (ningún bloque)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk number outside the directory)</source>
        <translation>su directorio está dañado (un número de bloque fuera del directorio)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk&apos;s free space is larger than the chunk)</source>
        <translation>su directorio está dañado (el espacio libre de un bloque es mayor que el bloque)</translation>
    </message>
    <message>
        <source>its directory is damaged (an entry names an unknown section)</source>
        <translation>su directorio está dañado (una entrada indica una sección desconocida)</translation>
    </message>
    <message>
        <source>its directory is damaged (an index names a chunk outside the directory)</source>
        <translation>su directorio está dañado (un índice indica un bloque fuera del directorio)</translation>
    </message>
    <message>
        <source>its directory is damaged (its index runs in a circle)</source>
        <translation>su directorio está dañado (su índice forma un círculo)</translation>
    </message>
    <message>
        <source>its directory is damaged (the chain of its listing chunks is broken)</source>
        <translation>su directorio está dañado (la cadena de sus bloques de lista está rota)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is stored twice)</source>
        <translation>su directorio está dañado (un nombre está guardado dos veces)</translation>
    </message>
    <message>
        <source>its compression table is damaged (too short)</source>
        <translation>su tabla de compresión está dañada (demasiado corta)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (wrong size)</source>
        <translation>sus parámetros de compresión están dañados (tamaño incorrecto)</translation>
    </message>
    <message>
        <source>its compression settings lie outside the file</source>
        <translation>sus parámetros de compresión están fuera del archivo</translation>
    </message>
    <message>
        <source>its compression settings cannot be read</source>
        <translation>no se pueden leer sus parámetros de compresión</translation>
    </message>
    <message>
        <source>its compression settings are damaged (window or reset interval)</source>
        <translation>sus parámetros de compresión están dañados (ventana o intervalo de reinicio)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (no blocks between resets)</source>
        <translation>sus parámetros de compresión están dañados (ningún bloque entre reinicios)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block size)</source>
        <translation>su tabla de compresión está dañada (tamaño de bloque)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block count)</source>
        <translation>su tabla de compresión está dañada (número de bloques)</translation>
    </message>
    <message>
        <source>its compression table is damaged (more data than blocks)</source>
        <translation>su tabla de compresión está dañada (más datos que bloques)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block offsets)</source>
        <translation>su tabla de compresión está dañada (posiciones de los bloques)</translation>
    </message>
    <message>
        <source>its compression table is damaged (compressed length)</source>
        <translation>su tabla de compresión está dañada (longitud comprimida)</translation>
    </message>
    <message>
        <source>its directory is damaged (a compressed file lies outside the compressed data)</source>
        <translation>su directorio está dañado (un archivo comprimido está fuera de los datos comprimidos)</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>el archivo no existe</translation>
    </message>
    <message>
        <source>the file cannot be read (%1)</source>
        <translation>no se puede leer el archivo (%1)</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>el archivo está vacío</translation>
    </message>
    <message>
        <source>the compiled help file cannot be opened</source>
        <translation>no se puede abrir el archivo de ayuda compilado</translation>
    </message>
    <message>
        <source>its pages run past the end of the file, which has been cut short</source>
        <translation>sus páginas sobrepasan el final del archivo, que se ha cortado</translation>
    </message>
</context>
<context>
    <name>ConditionChips</name>
    <message>
        <source>Remove this condition</source>
        <translation>Quitar esta condición</translation>
    </message>
</context>
<context>
    <name>FileSet</name>
    <message>
        <source>Database (*.mdb)</source>
        <translation>Base de datos (*.mdb)</translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>All columns</source>
        <translation>Todas las columnas</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filtro:</translation>
    </message>
    <message>
        <source>Filter rows by text</source>
        <translation>Filtrar filas por texto</translation>
    </message>
    <message>
        <source>The column the filter looks in</source>
        <translation>La columna en la que busca el filtro</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>Coincidir mayúsculas y minúsculas</translation>
    </message>
    <message>
        <source>Whole word</source>
        <translation>Palabra completa</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>Expresión regular</translation>
    </message>
    <message>
        <source>on</source>
        <translation>activado</translation>
    </message>
    <message>
        <source>off</source>
        <translation>desactivado</translation>
    </message>
</context>
<context>
    <name>FilterPage</name>
    <message>
        <source>Bookmarked rows only</source>
        <translation>Solo filas con marcador</translation>
    </message>
    <message>
        <source>Time range:</source>
        <translation>Intervalo de tiempo:</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Desde</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Hasta</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Around the current row</source>
        <translation>Alrededor de la fila actual</translation>
    </message>
</context>
<context>
    <name>GridPage</name>
    <message>
        <source>Database: %1</source>
        <translation>Base de datos: %1</translation>
    </message>
    <message>
        <source>%1 of %2 rows</source>
        <translation>%1 de %2 filas</translation>
    </message>
    <message>
        <source>invalid pattern</source>
        <translation>patrón no válido</translation>
    </message>
    <message>
        <source>Copy cell</source>
        <translation>Copiar celda</translation>
    </message>
    <message>
        <source>Copy rows</source>
        <translation>Copiar filas</translation>
    </message>
    <message>
        <source>Show only this kind</source>
        <translation>Mostrar solo este tipo de traza</translation>
    </message>
    <message>
        <source>Hide this kind</source>
        <translation>Ocultar este tipo de traza</translation>
    </message>
    <message>
        <source>Bookmarks are not ready yet: the rows&apos; marks are still being read.</source>
        <translation>Los marcadores aún no están listos: todavía se están leyendo las marcas de las filas.</translation>
    </message>
    <message>
        <source>Passed the last row: went on from the first bookmark.</source>
        <translation>Se ha pasado la última fila: se continúa desde el primer marcador.</translation>
    </message>
    <message>
        <source>Passed the first row: went on from the last bookmark.</source>
        <translation>Se ha pasado la primera fila: se continúa desde el último marcador.</translation>
    </message>
    <message>
        <source>No row shown is bookmarked.</source>
        <translation>Ninguna de las filas mostradas tiene marcador.</translation>
    </message>
    <message>
        <source>Toggle Bookmark</source>
        <translation>Poner o quitar marcador</translation>
    </message>
    <message>
        <source>Note...</source>
        <translation>Nota...</translation>
    </message>
    <message>
        <source>Show only rows with this %1</source>
        <translation>Mostrar solo las filas con este valor de %1</translation>
    </message>
    <message>
        <source>Hide rows with this %1</source>
        <translation>Ocultar las filas con este valor de %1</translation>
    </message>
    <message>
        <source>No row is shown.</source>
        <translation>No se muestra ninguna fila.</translation>
    </message>
    <message>
        <source>Went to line %1, dated %2, for %3.</source>
        <translation>Se fue a la fila %1, con fecha %2, para %3.</translation>
    </message>
    <message>
        <source>Go To</source>
        <translation>Ir a</translation>
    </message>
    <message>
        <source>Copying %1 rows...</source>
        <translation>Copiando %1 filas...</translation>
    </message>
    <message>
        <source>Go to the first row at or after this date and time:</source>
        <translation>Ir a la primera fila en esta fecha y hora o después:</translation>
    </message>
    <message>
        <source>That row is not shown in the grid: a filter hides it.</source>
        <translation>Esa fila no se muestra en la cuadrícula: un filtro la oculta.</translation>
    </message>
</context>
<context>
    <name>MainStatusBar</name>
    <message>
        <source>not saved</source>
        <translation>no guardado</translation>
    </message>
    <message>
        <source>Bookmarks and notes made in this file are kept until the program ends, but the file cannot be written: they are not saved in it.</source>
        <translation>Los marcadores y notas de este archivo se conservan hasta que se cierra el programa, pero el archivo no se puede escribir: no se guardan en él.</translation>
    </message>
</context>
<context>
    <name>MarksModel</name>
    <message>
        <source>Bookmark</source>
        <translation>Marcador</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Nota</translation>
    </message>
</context>
<context>
    <name>MarksPanel</name>
    <message>
        <source>Marks</source>
        <translation>Marcas</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>&amp;Exportar...</translation>
    </message>
    <message>
        <source>1 mark</source>
        <translation>1 marca</translation>
    </message>
    <message>
        <source>%1 marks</source>
        <translation>%1 marcas</translation>
    </message>
    <message>
        <source>The marks could not be exported to %1: %2</source>
        <translation>No se pudieron exportar las marcas a %1: %2</translation>
    </message>
    <message>
        <source>%1 exported to %2.</source>
        <translation>%1 exportadas a %2.</translation>
    </message>
    <message>
        <source>Tab-separated text (*.tsv *.txt)</source>
        <translation>Texto separado por tabulaciones (*.tsv *.txt)</translation>
    </message>
    <message>
        <source>Comma-separated values (*.csv)</source>
        <translation>Valores separados por comas (*.csv)</translation>
    </message>
    <message>
        <source>Export Marks</source>
        <translation>Exportar marcas</translation>
    </message>
</context>
<context>
    <name>NoteDialog</name>
    <message>
        <source>Note</source>
        <translation>Nota</translation>
    </message>
    <message>
        <source>Note on this row (empty: no note):</source>
        <translation>Nota sobre esta fila (vacía: sin nota):</translation>
    </message>
    <message>
        <source>OK (Ctrl+Enter)</source>
        <translation>Aceptar (Ctrl+Intro)</translation>
    </message>
    <message>
        <source>Not taken: a note holds at most %1 characters, and this one would have %2.</source>
        <translation>No aceptado: una nota admite como máximo %1 caracteres y esta tendría %2.</translation>
    </message>
</context>
<context>
    <name>NoticeBox</name>
    <message>
        <source>Reload</source>
        <translation>Volver a cargar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>The traces of %1 could not be loaded: %2</source>
        <translation>No se han podido cargar las trazas de %1: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is read-only. It was opened for viewing and was not upgraded to the newer format.</source>
        <translation>La base de datos de diagnóstico %1 es de solo lectura. Se ha abierto para consulta y no se ha actualizado al formato más reciente.</translation>
    </message>
    <message>
        <source>Not all traces of %1 could be loaded: %2</source>
        <translation>No se han podido cargar todas las trazas de %1: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; %3 traces could be read.</source>
        <translation>La base de datos de diagnóstico %1 está dañada (%2). Se ha abierto solo para lectura y no se ha actualizado; se han podido leer %3 trazas.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; the traces that can be read are shown.</source>
        <translation>La base de datos de diagnóstico %1 está dañada (%2). Se ha abierto solo para lectura y no se ha actualizado; se muestran las trazas que se pueden leer.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; %3 traces could be read.</source>
        <translation>La base de datos de diagnóstico %1 está dañada (%2). Se ha abierto solo para lectura; se han podido leer %3 trazas.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; the traces that can be read are shown.</source>
        <translation>La base de datos de diagnóstico %1 está dañada (%2). Se ha abierto solo para lectura; se muestran las trazas que se pueden leer.</translation>
    </message>
    <message>
        <source>The opening of the trace database %1 was cancelled. It was not changed.</source>
        <translation>Se ha cancelado la apertura de la base de datos de diagnóstico %1. No se ha modificado.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file does not exist.</source>
        <translation>No se puede abrir la base de datos de diagnóstico %1: el archivo no existe.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is in the Jet 3 or ACE (Access 97, or Access 2007 and later) format, which this version does not read.</source>
        <translation>No se puede abrir la base de datos de diagnóstico %1: tiene el formato Jet 3 o ACE (Access 97, o Access 2007 y posteriores), que esta versión no lee.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is not a Jet 4 (Access 2000-2003) database.</source>
        <translation>No se puede abrir la base de datos de diagnóstico %1: no es una base de datos Jet 4 (Access 2000-2003).</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is locked by another program.</source>
        <translation>No se puede abrir la base de datos de diagnóstico %1: está bloqueada por otro programa.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file is damaged (%2).</source>
        <translation>No se puede abrir la base de datos de diagnóstico %1: el archivo está dañado (%2).</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: %2.</source>
        <translation>No se puede abrir la base de datos de diagnóstico %1: %2.</translation>
    </message>
    <message>
        <source>The trace database %1 has changed on disk since it was opened. The traces shown are those it held then; reload it to see what it holds now.</source>
        <translation>La base de datos de diagnóstico %1 ha cambiado en el disco desde que se abrió. Las trazas mostradas son las que contenía entonces; vuelva a cargarla para ver lo que contiene ahora.</translation>
    </message>
    <message>
        <source>Not every trace in %1 could be read; the file is damaged. Could not be read: %2.</source>
        <translation>No se han podido leer todas las trazas de %1; el archivo está dañado. No se ha podido leer: %2.</translation>
    </message>
    <message>
        <source>The trace database %1 is locked by another program. It was opened for reading only and was not upgraded.</source>
        <translation>La base de datos de diagnóstico %1 está bloqueada por otro programa. Se ha abierto solo para lectura y no se ha actualizado.</translation>
    </message>
</context>
<context>
    <name>RowConditions</name>
    <message>
        <source>From %1 to %2</source>
        <translation>Desde %1 hasta %2</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(vacío)</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 es %2</translation>
    </message>
    <message>
        <source>%1 is not %2</source>
        <translation>%1 no es %2</translation>
    </message>
</context>
<context>
    <name>Timeline</name>
    <message>
        <source>Click: go to that moment. Drag: show only that time range. Wheel: zoom. Double click: every row&apos;s time.</source>
        <translation>Clic: ir a ese momento. Arrastrar: mostrar solo ese intervalo. Rueda: zoom. Doble clic: el tiempo de todas las filas.</translation>
    </message>
    <message>
        <source>No dated rows are shown.</source>
        <translation>No se muestra ninguna fila con fecha.</translation>
    </message>
</context>
<context>
    <name>TraceGridModel</name>
    <message>
        <source>Database</source>
        <translation>Base de datos</translation>
    </message>
</context>
<context>
    <name>dlgFind</name>
    <message>
        <source>Invalid pattern: </source>
        <translation>Patrón no válido: </translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>&amp;Add Database...</source>
        <translation>Añadir &amp;base de datos...</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>&amp;Compact Rows</source>
        <translation>Filas &amp;compactas</translation>
    </message>
    <message>
        <source>Toggle &amp;Bookmark</source>
        <translation>Poner o quitar &amp;marcador</translation>
    </message>
    <message>
        <source>Ne&amp;xt Bookmark</source>
        <translation>Marcador si&amp;guiente</translation>
    </message>
    <message>
        <source>Pre&amp;vious Bookmark</source>
        <translation>Marcador &amp;anterior</translation>
    </message>
    <message>
        <source>N&amp;ote...</source>
        <translation>N&amp;ota...</translation>
    </message>
    <message>
        <source>Export failed (%1)</source>
        <translation>Error en la exportación (%1)</translation>
    </message>
    <message>
        <source>Export &amp;Selected Rows...</source>
        <translation>Exportar filas s&amp;eleccionadas...</translation>
    </message>
    <message>
        <source>Copy &amp;As</source>
        <translation>Copia&amp;r como</translation>
    </message>
    <message>
        <source>&amp;Tab-Separated Text</source>
        <translation>&amp;Texto separado por tabulaciones</translation>
    </message>
    <message>
        <source>&amp;CSV (Comma-Separated Values)</source>
        <translation>&amp;CSV (valores separados por comas)</translation>
    </message>
    <message>
        <source>The current row has no call.</source>
        <translation>La fila actual no pertenece a ninguna llamada.</translation>
    </message>
    <message>
        <source>&amp;Go To...</source>
        <translation>&amp;Ir a...</translation>
    </message>
    <message>
        <source>&amp;Timeline</source>
        <translation>Línea de &amp;tiempo</translation>
    </message>
    <message>
        <source>Show Only This Ca&amp;ll</source>
        <translation>Mostrar solo esta &amp;llamada</translation>
    </message>
    <message>
        <source>&amp;Marks</source>
        <translation>&amp;Marcas</translation>
    </message>
</context>
<context>
    <name>help::HelpWindow</name>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>The help file %1 cannot be shown: %2.</source>
        <translation>No se puede mostrar el archivo de ayuda %1: %2.</translation>
    </message>
    <message>
        <source>The help file %1 has no page to show.</source>
        <translation>El archivo de ayuda %1 no tiene ninguna página que mostrar.</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: %2.</source>
        <translation>El archivo de ayuda %1 está dañado: %2.</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: its page %2 cannot be read.</source>
        <translation>El archivo de ayuda %1 está dañado: no se puede leer su página %2.</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Contenido</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Índice</translation>
    </message>
    <message>
        <source>Type a keyword</source>
        <translation>Escriba una palabra clave</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>Navegación</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Adelante</translation>
    </message>
    <message>
        <source>Help cannot be shown</source>
        <translation>No se puede mostrar la ayuda</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>jobs</name>
    <message>
        <source>The work could not be started: the system has no thread to spare for it. Close other programs, then try again.</source>
        <translation>No se ha podido iniciar el trabajo: el sistema no tiene ningún subproceso libre para él. Cierre otros programas y vuelva a intentarlo.</translation>
    </message>
</context>
</TS>
