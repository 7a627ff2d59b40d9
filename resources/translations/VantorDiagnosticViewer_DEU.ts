<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>Bookmarks</name>
    <message>
        <source>Note: </source>
        <translation>Notiz: </translation>
    </message>
    <message>
        <source>The bookmark or note could not be saved in %1, so it has been taken back: %2</source>
        <translation>Das Lesezeichen oder die Notiz konnte nicht in %1 gespeichert werden und wurde daher zurückgenommen: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is open for reading only. Bookmarks and notes are kept until the program ends, but they will not be saved in the file.</source>
        <translation>Die Diagnosedatenbank %1 ist nur zum Lesen geöffnet. Lesezeichen und Notizen bleiben bis zum Programmende erhalten, werden aber nicht in der Datei gespeichert.</translation>
    </message>
</context>
<context>
    <name>ChmFile</name>
    <message>
        <source>its directory is damaged (an entry runs past its chunk)</source>
        <translation>ihr Verzeichnis ist beschädigt (ein Eintrag reicht über seinen Block hinaus)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is empty, too long or runs past its chunk)</source>
        <translation>ihr Verzeichnis ist beschädigt (ein Name ist leer, zu lang oder reicht über seinen Block hinaus)</translation>
    </message>
    <message>
        <source>it is not a compiled help file</source>
        <translation>sie ist keine kompilierte Hilfedatei</translation>
    </message>
    <message>
        <source>its header is damaged</source>
        <translation>ihr Kopfbereich ist beschädigt</translation>
    </message>
    <message>
        <source>its directory lies outside the file</source>
        <translation>ihr Verzeichnis liegt außerhalb der Datei</translation>
    </message>
    <message>
        <source>its directory is larger than a help file&apos;s can be</source>
        <translation>ihr Verzeichnis ist größer, als das einer Hilfedatei sein kann</translation>
    </message>
    <message>
        <source>its header is damaged (the data would start past the end of the file)</source>
        <translation>ihr Kopfbereich ist beschädigt (die Daten begännen hinter dem Dateiende)</translation>
    </message>
    <message>
        <source>its directory is damaged</source>
        <translation>ihr Verzeichnis ist beschädigt</translation>
    </message>
    <message>
        <source>its directory is damaged (impossible chunk size)</source>
        <translation>ihr Verzeichnis ist beschädigt (unmögliche Blockgröße)</translation>
    </message>
    <message>
        <source>its directory is damaged (no chunks)</source>
        <translation>ihr Verzeichnis ist beschädigt (keine Blöcke)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk number outside the directory)</source>
        <translation>ihr Verzeichnis ist beschädigt (eine Blocknummer außerhalb des Verzeichnisses)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk&apos;s free space is larger than the chunk)</source>
        <translation>ihr Verzeichnis ist beschädigt (der freie Platz eines Blocks ist größer als der Block)</translation>
    </message>
    <message>
        <source>its directory is damaged (an entry names an unknown section)</source>
        <translation>ihr Verzeichnis ist beschädigt (ein Eintrag nennt einen unbekannten Abschnitt)</translation>
    </message>
    <message>
        <source>its directory is damaged (an index names a chunk outside the directory)</source>
        <translation>ihr Verzeichnis ist beschädigt (ein Index nennt einen Block außerhalb des Verzeichnisses)</translation>
    </message>
    <message>
        <source>its directory is damaged (its index runs in a circle)</source>
        <translation>ihr Verzeichnis ist beschädigt (sein Index verweist im Kreis)</translation>
    </message>
    <message>
        <source>its directory is damaged (the chain of its listing chunks is broken)</source>
        <translation>ihr Verzeichnis ist beschädigt (die Kette seiner Listenblöcke ist unterbrochen)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is stored twice)</source>
        <translation>ihr Verzeichnis ist beschädigt (ein Name ist doppelt gespeichert)</translation>
    </message>
    <message>
        <source>its compression table is damaged (too short)</source>
        <translation>ihre Komprimierungstabelle ist beschädigt (zu kurz)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (wrong size)</source>
        <translation>ihre Komprimierungseinstellungen sind beschädigt (falsche Größe)</translation>
    </message>
    <message>
        <source>its compression settings lie outside the file</source>
        <translation>ihre Komprimierungseinstellungen liegen außerhalb der Datei</translation>
    </message>
    <message>
        <source>its compression settings cannot be read</source>
        <translation>ihre Komprimierungseinstellungen können nicht gelesen werden</translation>
    </message>
    <message>
        <source>its compression settings are damaged (window or reset interval)</source>
        <translation>ihre Komprimierungseinstellungen sind beschädigt (Fenster oder Rücksetzintervall)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (no blocks between resets)</source>
        <translation>ihre Komprimierungseinstellungen sind beschädigt (keine Blöcke zwischen den Rücksetzungen)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block size)</source>
        <translation>ihre Komprimierungstabelle ist beschädigt (Blockgröße)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block count)</source>
        <translation>ihre Komprimierungstabelle ist beschädigt (Blockanzahl)</translation>
    </message>
    <message>
        <source>its compression table is damaged (more data than blocks)</source>
        <translation>ihre Komprimierungstabelle ist beschädigt (mehr Daten als Blöcke)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block offsets)</source>
        <translation>ihre Komprimierungstabelle ist beschädigt (Blockpositionen)</translation>
    </message>
    <message>
        <source>its compression table is damaged (compressed length)</source>
        <translation>ihre Komprimierungstabelle ist beschädigt (komprimierte Länge)</translation>
    </message>
    <message>
        <source>its directory is damaged (a compressed file lies outside the compressed data)</source>
        <translation>ihr Verzeichnis ist beschädigt (eine komprimierte Datei liegt außerhalb der komprimierten Daten)</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>die Datei ist nicht vorhanden</translation>
    </message>
    <message>
        <source>the file cannot be read (%1)</source>
        <translation>die Datei kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>the compiled help file cannot be opened</source>
        <translation>die kompilierte Hilfedatei kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>its pages run past the end of the file, which has been cut short</source>
        <translation>ihre Seiten reichen über das Ende der Datei hinaus, die abgeschnitten wurde</translation>
    </message>
</context>
<context>
    <name>ConditionChips</name>
    <message>
        <source>Remove this condition</source>
        <translation>Diese Bedingung entfernen</translation>
    </message>
</context>
<context>
    <name>FileSet</name>
    <message>
        <source>Database (*.mdb)</source>
        <translation>Datenbank (*.mdb)</translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>All columns</source>
        <translation>Alle Spalten</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>Filter rows by text</source>
        <translation>Zeilen nach Text filtern</translation>
    </message>
    <message>
        <source>The column the filter looks in</source>
        <translation>Die Spalte, in der der Filter sucht</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>Groß-/Kleinschreibung beachten</translation>
    </message>
    <message>
        <source>Whole word</source>
        <translation>Nur ganzes Wort</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>Regulärer Ausdruck</translation>
    </message>
    <message>
        <source>on</source>
        <translation>ein</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
</context>
<context>
    <name>FilterPage</name>
    <message>
        <source>Bookmarked rows only</source>
        <translation>Nur Zeilen mit Lesezeichen</translation>
    </message>
    <message>
        <source>Time range:</source>
        <translation>Zeitraum:</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Around the current row</source>
        <translation>Um die aktuelle Zeile</translation>
    </message>
</context>
<context>
    <name>GridPage</name>
    <message>
        <source>Database: %1</source>
        <translation>Datenbank: %1</translation>
    </message>
    <message>
        <source>%1 of %2 rows</source>
        <translation>%1 von %2 Zeilen</translation>
    </message>
    <message>
        <source>invalid pattern</source>
        <translation>ungültiges Muster</translation>
    </message>
    <message>
        <source>Copy cell</source>
        <translation>Zelle kopieren</translation>
    </message>
    <message>
        <source>Copy rows</source>
        <translation>Zeilen kopieren</translation>
    </message>
    <message>
        <source>Show only this kind</source>
        <translation>Nur diese Trace-Art anzeigen</translation>
    </message>
    <message>
        <source>Hide this kind</source>
        <translation>Diese Trace-Art ausblenden</translation>
    </message>
    <message>
        <source>Bookmarks are not ready yet: the rows&apos; marks are still being read.</source>
        <translation>Die Lesezeichen sind noch nicht bereit: Die Markierungen der Zeilen werden noch gelesen.</translation>
    </message>
    <message>
        <source>Passed the last row: went on from the first bookmark.</source>
        <translation>Letzte Zeile überschritten: weiter ab dem ersten Lesezeichen.</translation>
    </message>
    <message>
        <source>Passed the first row: went on from the last bookmark.</source>
        <translation>Erste Zeile überschritten: weiter ab dem letzten Lesezeichen.</translation>
    </message>
    <message>
        <source>No row shown is bookmarked.</source>
        <translation>Keine der angezeigten Zeilen hat ein Lesezeichen.</translation>
    </message>
    <message>
        <source>Toggle Bookmark</source>
        <translation>Lesezeichen setzen/entfernen</translation>
    </message>
    <message>
        <source>Note...</source>
        <translation>Notiz...</translation>
    </message>
    <message>
        <source>Show only rows with this %1</source>
        <translation>Nur Zeilen mit diesem Wert von %1 anzeigen</translation>
    </message>
    <message>
        <source>Hide rows with this %1</source>
        <translation>Zeilen mit diesem Wert von %1 ausblenden</translation>
    </message>
    <message>
        <source>No row is shown.</source>
        <translation>Es wird keine Zeile angezeigt.</translation>
    </message>
    <message>
        <source>Went to line %1, dated %2, for %3.</source>
        <translation>Zu Zeile %1 vom %2 gesprungen (gesucht: %3).</translation>
    </message>
    <message>
        <source>Go To</source>
        <translation>Gehe zu</translation>
    </message>
    <message>
        <source>Copying %1 rows...</source>
        <translation>%1 Zeilen werden kopiert...</translation>
    </message>
    <message>
        <source>Go to the first row at or after this date and time:</source>
        <translation>Zur ersten Zeile zu oder nach diesem Zeitpunkt springen:</translation>
    </message>
    <message>
        <source>That row is not shown in the grid: a filter hides it.</source>
        <translation>Diese Zeile wird im Raster nicht angezeigt: ein Filter blendet sie aus.</translation>
    </message>
</context>
<context>
    <name>MainStatusBar</name>
    <message>
        <source>not saved</source>
        <translation>nicht gespeichert</translation>
    </message>
    <message>
        <source>Bookmarks and notes made in this file are kept until the program ends, but the file cannot be written: they are not saved in it.</source>
        <translation>Lesezeichen und Notizen in dieser Datei bleiben bis zum Ende des Programms erhalten, aber die Datei kann nicht geschrieben werden: Sie werden nicht in ihr gespeichert.</translation>
    </message>
</context>
<context>
    <name>MarksModel</name>
    <message>
        <source>Bookmark</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
</context>
<context>
    <name>MarksPanel</name>
    <message>
        <source>Marks</source>
        <translation>Markierungen</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>&amp;Exportieren...</translation>
    </message>
    <message>
        <source>1 mark</source>
        <translation>1 Markierung</translation>
    </message>
    <message>
        <source>%1 marks</source>
        <translation>%1 Markierungen</translation>
    </message>
    <message>
        <source>The marks could not be exported to %1: %2</source>
        <translation>Die Markierungen konnten nicht nach %1 exportiert werden: %2</translation>
    </message>
    <message>
        <source>%1 exported to %2.</source>
        <translation>%1 nach %2 exportiert.</translation>
    </message>
    <message>
        <source>Tab-separated text (*.tsv *.txt)</source>
        <translation>Tabulatorgetrennter Text (*.tsv *.txt)</translation>
    </message>
    <message>
        <source>Comma-separated values (*.csv)</source>
        <translation>Kommagetrennte Werte (*.csv)</translation>
    </message>
    <message>
        <source>Export Marks</source>
        <translation>Markierungen exportieren</translation>
    </message>
</context>
<context>
    <name>NoteDialog</name>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Note on this row (empty: no note):</source>
        <translation>Notiz zu dieser Zeile (leer: keine Notiz):</translation>
    </message>
    <message>
        <source>OK (Ctrl+Enter)</source>
        <translation>OK (Strg+Eingabe)</translation>
    </message>
    <message>
        <source>Not taken: a note holds at most %1 characters, and this one would have %2.</source>
        <translation>Nicht übernommen: Eine Notiz fasst höchstens %1 Zeichen, diese hätte %2.</translation>
    </message>
</context>
<context>
    <name>NoticeBox</name>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>The traces of %1 could not be loaded: %2</source>
        <translation>Die Traces von %1 konnten nicht geladen werden: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is read-only. It was opened for viewing and was not upgraded to the newer format.</source>
        <translation>Die Diagnosedatenbank %1 ist schreibgeschützt. Sie wurde zum Ansehen geöffnet und nicht auf das neuere Format aktualisiert.</translation>
    </message>
    <message>
        <source>Not all traces of %1 could be loaded: %2</source>
        <translation>Nicht alle Traces von %1 konnten geladen werden: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; %3 traces could be read.</source>
        <translation>Die Diagnosedatenbank %1 ist beschädigt (%2). Sie wurde nur zum Lesen geöffnet und nicht aktualisiert; %3 Traces konnten gelesen werden.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; the traces that can be read are shown.</source>
        <translation>Die Diagnosedatenbank %1 ist beschädigt (%2). Sie wurde nur zum Lesen geöffnet und nicht aktualisiert; die lesbaren Traces werden angezeigt.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; %3 traces could be read.</source>
        <translation>Die Diagnosedatenbank %1 ist beschädigt (%2). Sie wurde nur zum Lesen geöffnet; %3 Traces konnten gelesen werden.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; the traces that can be read are shown.</source>
        <translation>Die Diagnosedatenbank %1 ist beschädigt (%2). Sie wurde nur zum Lesen geöffnet; die lesbaren Traces werden angezeigt.</translation>
    </message>
    <message>
        <source>The opening of the trace database %1 was cancelled. It was not changed.</source>
        <translation>Das Öffnen der Diagnosedatenbank %1 wurde abgebrochen. Sie wurde nicht verändert.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file does not exist.</source>
        <translation>Die Diagnosedatenbank %1 kann nicht geöffnet werden: Die Datei ist nicht vorhanden.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is in the Jet 3 or ACE (Access 97, or Access 2007 and later) format, which this version does not read.</source>
        <translation>Die Diagnosedatenbank %1 kann nicht geöffnet werden: Sie liegt im Format Jet 3 oder ACE (Access 97 bzw. Access 2007 und neuer) vor, das diese Version nicht liest.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is not a Jet 4 (Access 2000-2003) database.</source>
        <translation>Die Diagnosedatenbank %1 kann nicht geöffnet werden: Sie ist keine Jet-4-Datenbank (Access 2000-2003).</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is locked by another program.</source>
        <translation>Die Diagnosedatenbank %1 kann nicht geöffnet werden: Sie ist von einem anderen Programm gesperrt.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file is damaged (%2).</source>
        <translation>Die Diagnosedatenbank %1 kann nicht geöffnet werden: Die Datei ist beschädigt (%2).</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: %2.</source>
        <translation>Die Diagnosedatenbank %1 kann nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>The trace database %1 has changed on disk since it was opened. The traces shown are those it held then; reload it to see what it holds now.</source>
        <translation>Die Diagnosedatenbank %1 wurde seit dem Öffnen auf der Festplatte geändert. Angezeigt werden die Traces, die sie damals enthielt; laden Sie sie neu, um ihren jetzigen Inhalt zu sehen.</translation>
    </message>
    <message>
        <source>Not every trace in %1 could be read; the file is damaged. Could not be read: %2.</source>
        <translation>Nicht alle Traces in %1 konnten gelesen werden; die Datei ist beschädigt. Nicht lesbar: %2.</translation>
    </message>
    <message>
        <source>The trace database %1 is locked by another program. It was opened for reading only and was not upgraded.</source>
        <translation>Die Diagnosedatenbank %1 ist von einem anderen Programm gesperrt. Sie wurde nur zum Lesen geöffnet und nicht aktualisiert.</translation>
    </message>
</context>
<context>
    <name>RowConditions</name>
    <message>
        <source>From %1 to %2</source>
        <translation>Von %1 bis %2</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(leer)</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 ist %2</translation>
    </message>
    <message>
        <source>%1 is not %2</source>
        <translation>%1 ist nicht %2</translation>
    </message>
</context>
<context>
    <name>Timeline</name>
    <message>
        <source>Click: go to that moment. Drag: show only that time range. Wheel: zoom. Double click: every row&apos;s time.</source>
        <translation>Klicken: zu diesem Zeitpunkt springen. Ziehen: nur diesen Zeitraum anzeigen. Mausrad: zoomen. Doppelklick: die Zeit aller Zeilen.</translation>
    </message>
    <message>
        <source>No dated rows are shown.</source>
        <translation>Es werden keine Zeilen mit Datum angezeigt.</translation>
    </message>
</context>
<context>
    <name>TraceGridModel</name>
    <message>
        <source>Database</source>
        <translation>Datenbank</translation>
    </message>
</context>
<context>
    <name>dlgFind</name>
    <message>
        <source>Invalid pattern: </source>
        <translation>Ungültiges Muster: </translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Add Database...</source>
        <translation>Datenbank &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Compact Rows</source>
        <translation>&amp;Kompakte Zeilen</translation>
    </message>
    <message>
        <source>Toggle &amp;Bookmark</source>
        <translation>&amp;Lesezeichen setzen/entfernen</translation>
    </message>
    <message>
        <source>Ne&amp;xt Bookmark</source>
        <translation>&amp;Nächstes Lesezeichen</translation>
    </message>
    <message>
        <source>Pre&amp;vious Bookmark</source>
        <translation>&amp;Vorheriges Lesezeichen</translation>
    </message>
    <message>
        <source>N&amp;ote...</source>
        <translation>N&amp;otiz...</translation>
    </message>
    <message>
        <source>Export failed (%1)</source>
        <translation>Export fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>Export &amp;Selected Rows...</source>
        <translation>&amp;Ausgewählte Zeilen exportieren...</translation>
    </message>
    <message>
        <source>Copy &amp;As</source>
        <translation>Kopieren &amp;als</translation>
    </message>
    <message>
        <source>&amp;Tab-Separated Text</source>
        <translation>&amp;Tabulatorgetrennter Text</translation>
    </message>
    <message>
        <source>&amp;CSV (Comma-Separated Values)</source>
        <translation>&amp;CSV (durch Kommas getrennt)</translation>
    </message>
    <message>
        <source>The current row has no call.</source>
        <translation>Die aktuelle Zeile gehört zu keinem Anruf.</translation>
    </message>
    <message>
        <source>&amp;Go To...</source>
        <translation>&amp;Gehe zu...</translation>
    </message>
    <message>
        <source>&amp;Timeline</source>
        <translation>&amp;Zeitleiste</translation>
    </message>
    <message>
        <source>Show Only This Ca&amp;ll</source>
        <translation>Nur diesen An&amp;ruf anzeigen</translation>
    </message>
    <message>
        <source>&amp;Marks</source>
        <translation>&amp;Markierungen</translation>
    </message>
</context>
<context>
    <name>help::HelpWindow</name>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>The help file %1 cannot be shown: %2.</source>
        <translation>Die Hilfedatei %1 kann nicht angezeigt werden: %2.</translation>
    </message>
    <message>
        <source>The help file %1 has no page to show.</source>
        <translation>Die Hilfedatei %1 enthält keine Seite, die angezeigt werden kann.</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: %2.</source>
        <translation>Die Hilfedatei %1 ist beschädigt: %2.</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: its page %2 cannot be read.</source>
        <translation>Die Hilfedatei %1 ist beschädigt: ihre Seite %2 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Type a keyword</source>
        <translation>Stichwort eingeben</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
    <message>
        <source>Help cannot be shown</source>
        <translation>Die Hilfe kann nicht angezeigt werden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>jobs</name>
    <message>
        <source>The work could not be started: the system has no thread to spare for it. Close other programs, then try again.</source>
        <translation>Die Arbeit konnte nicht begonnen werden: Das System hat keinen freien Thread dafür. Schließen Sie andere Programme und versuchen Sie es erneut.</translation>
    </message>
</context>
</TS>
