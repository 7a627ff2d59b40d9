<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>Bookmarks</name>
    <message>
        <source>Note: </source>
        <translation>Remarque : </translation>
    </message>
    <message>
        <source>The bookmark or note could not be saved in %1, so it has been taken back: %2</source>
        <translation>Le signet ou la remarque n&apos;a pas pu être enregistré dans %1 ; la modification a donc été annulée : %2</translation>
    </message>
    <message>
        <source>The trace database %1 is open for reading only. Bookmarks and notes are kept until the program ends, but they will not be saved in the file.</source>
        <translation>La base de diagnostic %1 est ouverte en lecture seule. Les signets et les remarques sont conservés jusqu&apos;à la fermeture du programme, mais ne seront pas enregistrés dans le fichier.</translation>
    </message>
</context>
<context>
    <name>ChmFile</name>
    <message>
        <source>its directory is damaged (an entry runs past its chunk)</source>
        <translation>son répertoire est endommagé (une entrée dépasse son bloc)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is empty, too long or runs past its chunk)</source>
        <translation>son répertoire est endommagé (un nom est vide, trop long ou dépasse son bloc)</translation>
    </message>
    <message>
        <source>it is not a compiled help file</source>
        <translation>ce n&apos;est pas un fichier d&apos;aide compilé</translation>
    </message>
    <message>
        <source>its header is damaged</source>
        <translation>son en-tête est endommagé</translation>
    </message>
    <message>
        <source>its directory lies outside the file</source>
        <translation>son répertoire se trouve hors du fichier</translation>
    </message>
    <message>
        <source>its directory is larger than a help file&apos;s can be</source>
        <translation>son répertoire est plus grand que celui d&apos;un fichier d&apos;aide ne peut l&apos;être</translation>
    </message>
    <message>
        <source>its header is damaged (the data would start past the end of the file)</source>
        <translation>son en-tête est endommagé (les données commenceraient après la fin du fichier)</translation>
    </message>
    <message>
        <source>its directory is damaged</source>
        <translation>son répertoire est endommagé</translation>
    </message>
    <message>
        <source>its directory is damaged (impossible chunk size)</source>
        <translation>son répertoire est endommagé (taille de bloc impossible)</translation>
    </message>
    <message>
        <source>its directory is damaged (no chunks)</source>
        <translation>son répertoire est endommagé (aucun bloc)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk number outside the directory)</source>
        <translation>son répertoire est endommagé (un numéro de bloc hors du répertoire)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk&apos;s free space is larger than the chunk)</source>
        <translation>son répertoire est endommagé (l&apos;espace libre d&apos;un bloc dépasse la taille du bloc)</translation>
    </message>
    <message>
        <source>its directory is damaged (an entry names an unknown section)</source>
        <translation>son répertoire est endommagé (une entrée désigne une section inconnue)</translation>
    </message>
    <message>
        <source>its directory is damaged (an index names a chunk outside the directory)</source>
        <translation>son répertoire est endommagé (un index désigne un bloc hors du répertoire)</translation>
    </message>
    <message>
        <source>its directory is damaged (its index runs in a circle)</source>
        <translation>son répertoire est endommagé (son index tourne en rond)</translation>
    </message>
    <message>
        <source>its directory is damaged (the chain of its listing chunks is broken)</source>
        <translation>son répertoire est endommagé (la chaîne de ses blocs de liste est rompue)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is stored twice)</source>
        <translation>son répertoire est endommagé (un nom est enregistré deux fois)</translation>
    </message>
    <message>
        <source>its compression table is damaged (too short)</source>
        <translation>sa table de compression est endommagée (trop courte)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (wrong size)</source>
        <translation>ses paramètres de compression sont endommagés (taille incorrecte)</translation>
    </message>
    <message>
        <source>its compression settings lie outside the file</source>
        <translation>ses paramètres de compression se trouvent hors du fichier</translation>
    </message>
    <message>
        <source>its compression settings cannot be read</source>
        <translation>ses paramètres de compression ne peuvent pas être lus</translation>
    </message>
    <message>
        <source>its compression settings are damaged (window or reset interval)</source>
        <translation>ses paramètres de compression sont endommagés (fenêtre ou intervalle de réinitialisation)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (no blocks between resets)</source>
        <translation>ses paramètres de compression sont endommagés (aucun bloc entre les réinitialisations)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block size)</source>
        <translation>sa table de compression est endommagée (taille de bloc)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block count)</source>
        <translation>sa table de compression est endommagée (nombre de blocs)</translation>
    </message>
    <message>
        <source>its compression table is damaged (more data than blocks)</source>
        <translation>sa table de compression est endommagée (plus de données que de blocs)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block offsets)</source>
        <translation>sa table de compression est endommagée (positions des blocs)</translation>
    </message>
    <message>
        <source>its compression table is damaged (compressed length)</source>
        <translation>sa table de compression est endommagée (longueur compressée)</translation>
    </message>
    <message>
        <source>its directory is damaged (a compressed file lies outside the compressed data)</source>
        <translation>son répertoire est endommagé (un fichier compressé se trouve hors des données compressées)</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>le fichier n&apos;existe pas</translation>
    </message>
    <message>
        <source>the file cannot be read (%1)</source>
        <translation>le fichier ne peut pas être lu (%1)</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>le fichier est vide</translation>
    </message>
    <message>
        <source>the compiled help file cannot be opened</source>
        <translation>le fichier d&apos;aide compilé ne peut pas être ouvert</translation>
    </message>
    <message>
        <source>its pages run past the end of the file, which has been cut short</source>
        <translation>ses pages dépassent la fin du fichier, qui a été tronqué</translation>
    </message>
</context>
<context>
    <name>ConditionChips</name>
    <message>
        <source>Remove this condition</source>
        <translation>Supprimer cette condition</translation>
    </message>
</context>
<context>
    <name>FileSet</name>
    <message>
        <source>Database (*.mdb)</source>
        <translation>Base de données (*.mdb)</translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>All columns</source>
        <translation>Toutes les colonnes</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filtre :</translation>
    </message>
    <message>
        <source>Filter rows by text</source>
        <translation>Filtrer les lignes par texte</translation>
    </message>
    <message>
        <source>The column the filter looks in</source>
        <translation>La colonne dans laquelle le filtre cherche</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>Respecter la casse</translation>
    </message>
    <message>
        <source>Whole word</source>
        <translation>Mot entier</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>Expression régulière</translation>
    </message>
    <message>
        <source>on</source>
        <translation>activé</translation>
    </message>
    <message>
        <source>off</source>
        <translation>désactivé</translation>
    </message>
</context>
<context>
    <name>FilterPage</name>
    <message>
        <source>Bookmarked rows only</source>
        <translation>Lignes avec signet uniquement</translation>
    </message>
    <message>
        <source>Time range:</source>
        <translation>Période :</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Au</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Around the current row</source>
        <translation>Autour de la ligne active</translation>
    </message>
</context>
<context>
    <name>GridPage</name>
    <message>
        <source>Database: %1</source>
        <translation>Base de données : %1</translation>
    </message>
    <message>
        <source>%1 of %2 rows</source>
        <translation>%1 lignes sur %2</translation>
    </message>
    <message>
        <source>invalid pattern</source>
        <translation>motif non valide</translation>
    </message>
    <message>
        <source>Copy cell</source>
        <translation>Copier la cellule</translation>
    </message>
    <message>
        <source>Copy rows</source>
        <translation>Copier les lignes</translation>
    </message>
    <message>
        <source>Show only this kind</source>
        <translation>Afficher uniquement ce type de trace</translation>
    </message>
    <message>
        <source>Hide this kind</source>
        <translation>Masquer ce type de trace</translation>
    </message>
    <message>
        <source>Bookmarks are not ready yet: the rows&apos; marks are still being read.</source>
        <translation>Les signets ne sont pas encore prêts : les marques des lignes sont encore en cours de lecture.</translation>
    </message>
    <message>
        <source>Passed the last row: went on from the first bookmark.</source>
        <translation>Dernière ligne dépassée : reprise au premier signet.</translation>
    </message>
    <message>
        <source>Passed the first row: went on from the last bookmark.</source>
        <translation>Première ligne dépassée : reprise au dernier signet.</translation>
    </message>
    <message>
        <source>No row shown is bookmarked.</source>
        <translation>Aucune ligne affichée n&apos;a de signet.</translation>
    </message>
    <message>
        <source>Toggle Bookmark</source>
        <translation>Ajouter/supprimer un signet</translation>
    </message>
    <message>
        <source>Note...</source>
        <translation>Remarque...</translation>
    </message>
    <message>
        <source>Show only rows with this %1</source>
        <translation>N&apos;afficher que les lignes avec cette valeur de %1</translation>
    </message>
    <message>
        <source>Hide rows with this %1</source>
        <translation>Masquer les lignes avec cette valeur de %1</translation>
    </message>
    <message>
        <source>No row is shown.</source>
        <translation>Aucune ligne n&apos;est affichée.</translation>
    </message>
    <message>
        <source>Went to line %1, dated %2, for %3.</source>
        <translation>Ligne %1, datée du %2, atteinte pour %3.</translation>
    </message>
    <message>
        <source>Go To</source>
        <translation>Aller à</translation>
    </message>
    <message>
        <source>Copying %1 rows...</source>
        <translation>Copie de %1 lignes...</translation>
    </message>
    <message>
        <source>Go to the first row at or after this date and time:</source>
        <translation>Aller à la première ligne à cette date et heure ou après :</translation>
    </message>
    <message>
        <source>That row is not shown in the grid: a filter hides it.</source>
        <translation>Cette ligne n&apos;est pas affichée dans la grille : un filtre la masque.</translation>
    </message>
</context>
<context>
    <name>MainStatusBar</name>
    <message>
        <source>not saved</source>
        <translation>non enregistré</translation>
    </message>
    <message>
        <source>Bookmarks and notes made in this file are kept until the program ends, but the file cannot be written: they are not saved in it.</source>
        <translation>Les signets et remarques de ce fichier sont conservés jusqu&apos;à la fin du programme, mais le fichier ne peut pas être écrit : ils n&apos;y sont pas enregistrés.</translation>
    </message>
</context>
<context>
    <name>MarksModel</name>
    <message>
        <source>Bookmark</source>
        <translation>Signet</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>MarksPanel</name>
    <message>
        <source>Marks</source>
        <translation>Marques</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>&amp;Exporter...</translation>
    </message>
    <message>
        <source>1 mark</source>
        <translation>1 marque</translation>
    </message>
    <message>
        <source>%1 marks</source>
        <translation>%1 marques</translation>
    </message>
    <message>
        <source>The marks could not be exported to %1: %2</source>
        <translation>Les marques n&apos;ont pas pu être exportées vers %1 : %2</translation>
    </message>
    <message>
        <source>%1 exported to %2.</source>
        <translation>%1 exporté(s) vers %2.</translation>
    </message>
    <message>
        <source>Tab-separated text (*.tsv *.txt)</source>
        <translation>Texte séparé par des tabulations (*.tsv *.txt)</translation>
    </message>
    <message>
        <source>Comma-separated values (*.csv)</source>
        <translation>Valeurs séparées par des virgules (*.csv)</translation>
    </message>
    <message>
        <source>Export Marks</source>
        <translation>Exporter les marques</translation>
    </message>
</context>
<context>
    <name>NoteDialog</name>
    <message>
        <source>Note</source>
        <translation>Remarque</translation>
    </message>
    <message>
        <source>Note on this row (empty: no note):</source>
        <translation>Remarque sur cette ligne (vide : aucune remarque) :</translation>
    </message>
    <message>
        <source>OK (Ctrl+Enter)</source>
        <translation>OK (Ctrl+Entrée)</translation>
    </message>
    <message>
        <source>Not taken: a note holds at most %1 characters, and this one would have %2.</source>
        <translation>Refusé : une remarque contient au plus %1 caractères, celle-ci en aurait %2.</translation>
    </message>
</context>
<context>
    <name>NoticeBox</name>
    <message>
        <source>Reload</source>
        <translation>Recharger</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>The traces of %1 could not be loaded: %2</source>
        <translation>Les traces de %1 n&apos;ont pas pu être chargées : %2</translation>
    </message>
    <message>
        <source>The trace database %1 is read-only. It was opened for viewing and was not upgraded to the newer format.</source>
        <translation>La base de diagnostic %1 est en lecture seule. Elle a été ouverte pour consultation et n&apos;a pas été mise à niveau vers le nouveau format.</translation>
    </message>
    <message>
        <source>Not all traces of %1 could be loaded: %2</source>
        <translation>Toutes les traces de %1 n&apos;ont pas pu être chargées : %2</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; %3 traces could be read.</source>
        <translation>La base de diagnostic %1 est endommagée (%2). Elle a été ouverte en lecture seule et n&apos;a pas été mise à niveau ; %3 traces ont pu être lues.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; the traces that can be read are shown.</source>
        <translation>La base de diagnostic %1 est endommagée (%2). Elle a été ouverte en lecture seule et n&apos;a pas été mise à niveau ; les traces lisibles sont affichées.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; %3 traces could be read.</source>
        <translation>La base de diagnostic %1 est endommagée (%2). Elle a été ouverte en lecture seule ; %3 traces ont pu être lues.</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; the traces that can be read are shown.</source>
        <translation>La base de diagnostic %1 est endommagée (%2). Elle a été ouverte en lecture seule ; les traces lisibles sont affichées.</translation>
    </message>
    <message>
        <source>The opening of the trace database %1 was cancelled. It was not changed.</source>
        <translation>L&apos;ouverture de la base de diagnostic %1 a été annulée. Elle n&apos;a pas été modifiée.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file does not exist.</source>
        <translation>Impossible d&apos;ouvrir la base de diagnostic %1 : le fichier n&apos;existe pas.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is in the Jet 3 or ACE (Access 97, or Access 2007 and later) format, which this version does not read.</source>
        <translation>Impossible d&apos;ouvrir la base de diagnostic %1 : elle est au format Jet 3 ou ACE (Access 97, ou Access 2007 et versions ultérieures), que cette version ne lit pas.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is not a Jet 4 (Access 2000-2003) database.</source>
        <translation>Impossible d&apos;ouvrir la base de diagnostic %1 : ce n&apos;est pas une base de données Jet 4 (Access 2000-2003).</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is locked by another program.</source>
        <translation>Impossible d&apos;ouvrir la base de diagnostic %1 : elle est verrouillée par un autre programme.</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file is damaged (%2).</source>
        <translation>Impossible d&apos;ouvrir la base de diagnostic %1 : le fichier est endommagé (%2).</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: %2.</source>
        <translation>Impossible d&apos;ouvrir la base de diagnostic %1 : %2.</translation>
    </message>
    <message>
        <source>The trace database %1 has changed on disk since it was opened. The traces shown are those it held then; reload it to see what it holds now.</source>
        <translation>La base de diagnostic %1 a été modifiée sur le disque depuis son ouverture. Les traces affichées sont celles qu&apos;elle contenait alors ; rechargez-la pour voir son contenu actuel.</translation>
    </message>
    <message>
        <source>Not every trace in %1 could be read; the file is damaged. Could not be read: %2.</source>
        <translation>Toutes les traces de %1 n&apos;ont pas pu être lues ; le fichier est endommagé. Illisible : %2.</translation>
    </message>
    <message>
        <source>The trace database %1 is locked by another program. It was opened for reading only and was not upgraded.</source>
        <translation>La base de diagnostic %1 est verrouillée par un autre programme. Elle a été ouverte en lecture seule et n&apos;a pas été mise à niveau.</translation>
    </message>
</context>
<context>
    <name>RowConditions</name>
    <message>
        <source>From %1 to %2</source>
        <translation>Du %1 au %2</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(vide)</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 est %2</translation>
    </message>
    <message>
        <source>%1 is not %2</source>
        <translation>%1 n&apos;est pas %2</translation>
    </message>
</context>
<context>
    <name>Timeline</name>
    <message>
        <source>Click: go to that moment. Drag: show only that time range. Wheel: zoom. Double click: every row&apos;s time.</source>
        <translation>Clic : aller à ce moment. Glisser : n&apos;afficher que cette période. Molette : zoom. Double-clic : la durée de toutes les lignes.</translation>
    </message>
    <message>
        <source>No dated rows are shown.</source>
        <translation>Aucune ligne datée n&apos;est affichée.</translation>
    </message>
</context>
<context>
    <name>TraceGridModel</name>
    <message>
        <source>Database</source>
        <translation>Base de données</translation>
    </message>
</context>
<context>
    <name>dlgFind</name>
    <message>
        <source>Invalid pattern: </source>
        <translation>Motif non valide : </translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>&amp;Add Database...</source>
        <translation>&amp;Ajouter une base de données...</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Affic&amp;hage</translation>
    </message>
    <message>
        <source>&amp;Compact Rows</source>
        <translation>Lignes &amp;compactes</translation>
    </message>
    <message>
        <source>Toggle &amp;Bookmark</source>
        <translation>&amp;Ajouter/supprimer un signet</translation>
    </message>
    <message>
        <source>Ne&amp;xt Bookmark</source>
        <translation>Signet s&amp;uivant</translation>
    </message>
    <message>
        <source>Pre&amp;vious Bookmark</source>
        <translation>Signet &amp;précédent</translation>
    </message>
    <message>
        <source>N&amp;ote...</source>
        <translation>R&amp;emarque...</translation>
    </message>
    <message>
        <source>Export failed (%1)</source>
        <translation>Échec de l&apos;exportation (%1)</translation>
    </message>
    <message>
        <source>Export &amp;Selected Rows...</source>
        <translation>Exporter les lignes &amp;sélectionnées...</translation>
    </message>
    <message>
        <source>Copy &amp;As</source>
        <translation>Copier au &amp;format</translation>
    </message>
    <message>
        <source>&amp;Tab-Separated Text</source>
        <translation>&amp;Texte séparé par des tabulations</translation>
    </message>
    <message>
        <source>&amp;CSV (Comma-Separated Values)</source>
        <translation>&amp;CSV (valeurs séparées par des virgules)</translation>
    </message>
    <message>
        <source>The current row has no call.</source>
        <translation>La ligne active n&apos;appartient à aucun appel.</translation>
    </message>
    <message>
        <source>&amp;Go To...</source>
        <translation>Aller à la &amp;date...</translation>
    </message>
    <message>
        <source>&amp;Timeline</source>
        <translation>&amp;Frise chronologique</translation>
    </message>
    <message>
        <source>Show Only This Ca&amp;ll</source>
        <translation>Afficher seulement cet appe&amp;l</translation>
    </message>
    <message>
        <source>&amp;Marks</source>
        <translation>&amp;Marques</translation>
    </message>
</context>
<context>
    <name>help::HelpWindow</name>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>The help file %1 cannot be shown: %2.</source>
        <translation>Le fichier d&apos;aide %1 ne peut pas être affiché : %2.</translation>
    </message>
    <message>
        <source>The help file %1 has no page to show.</source>
        <translation>Le fichier d&apos;aide %1 ne contient aucune page à afficher.</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: %2.</source>
        <translation>Le fichier d&apos;aide %1 est endommagé : %2.</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: its page %2 cannot be read.</source>
        <translation>Le fichier d&apos;aide %1 est endommagé : sa page %2 ne peut pas être lue.</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Sommaire</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Type a keyword</source>
        <translation>Tapez un mot clé</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Help cannot be shown</source>
        <translation>Impossible d&apos;afficher l&apos;aide</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>jobs</name>
    <message>
        <source>The work could not be started: the system has no thread to spare for it. Close other programs, then try again.</source>
        <translation>Le travail n&apos;a pas pu démarrer : le système n&apos;a aucun thread disponible. Fermez d&apos;autres programmes, puis réessayez.</translation>
    </message>
</context>
</TS>
