<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>Bookmarks</name>
    <message>
        <source>Note: </source>
        <translation>メモ: </translation>
    </message>
    <message>
        <source>The bookmark or note could not be saved in %1, so it has been taken back: %2</source>
        <translation>ブックマークまたはメモを %1 に保存できなかったため、元に戻しました: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is open for reading only. Bookmarks and notes are kept until the program ends, but they will not be saved in the file.</source>
        <translation>診断データベース %1 は読み取り専用で開かれています。ブックマークとメモはプログラムの終了まで保持されますが、ファイルには保存されません。</translation>
    </message>
</context>
<context>
    <name>ChmFile</name>
    <message>
        <source>its directory is damaged (an entry runs past its chunk)</source>
        <translation>ディレクトリが破損しています (エントリがチャンクの外にはみ出しています)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is empty, too long or runs past its chunk)</source>
        <translation>ディレクトリが破損しています (名前が空、長すぎる、またはチャンクの外にはみ出しています)</translation>
    </message>
    <message>
        <source>it is not a compiled help file</source>
        <translation>コンパイル済みヘルプ ファイルではありません</translation>
    </message>
    <message>
        <source>its header is damaged</source>
        <translation>ヘッダーが破損しています</translation>
    </message>
    <message>
        <source>its directory lies outside the file</source>
        <translation>ディレクトリがファイルの外にあります</translation>
    </message>
    <message>
        <source>its directory is larger than a help file&apos;s can be</source>
        <translation>ディレクトリがヘルプ ファイルとしてありえない大きさです</translation>
    </message>
    <message>
        <source>its header is damaged (the data would start past the end of the file)</source>
        <translation>ヘッダーが破損しています (データの開始位置がファイルの末尾より後ろです)</translation>
    </message>
    <message>
        <source>its directory is damaged</source>
        <translation>ディレクトリが破損しています</translation>
    </message>
    <message>
        <source>its directory is damaged (impossible chunk size)</source>
        <translation>ディレクトリが破損しています (ありえないチャンク サイズ)</translation>
    </message>
    <message>
        <source>its directory is damaged (no chunks)</source>
        <translation>ディレクトリが破損しています (チャンクがありません)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk number outside the directory)</source>
        <translation>ディレクトリが破損しています (ディレクトリ外のチャンク番号)</translation>
    </message>
    <message>
        <source>its directory is damaged (a chunk&apos;s free space is larger than the chunk)</source>
        <translation>ディレクトリが破損しています (チャンクの空き領域がチャンクより大きくなっています)</translation>
    </message>
    <message>
        <source>its directory is damaged (an entry names an unknown section)</source>
        <translation>ディレクトリが破損しています (エントリが不明なセクションを指しています)</translation>
    </message>
    <message>
        <source>its directory is damaged (an index names a chunk outside the directory)</source>
        <translation>ディレクトリが破損しています (インデックスがディレクトリ外のチャンクを指しています)</translation>
    </message>
    <message>
        <source>its directory is damaged (its index runs in a circle)</source>
        <translation>ディレクトリが破損しています (インデックスが循環しています)</translation>
    </message>
    <message>
        <source>its directory is damaged (the chain of its listing chunks is broken)</source>
        <translation>ディレクトリが破損しています (リスト チャンクのつながりが切れています)</translation>
    </message>
    <message>
        <source>its directory is damaged (a name is stored twice)</source>
        <translation>ディレクトリが破損しています (名前が二重に格納されています)</translation>
    </message>
    <message>
        <source>its compression table is damaged (too short)</source>
        <translation>圧縮テーブルが破損しています (短すぎます)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (wrong size)</source>
        <translation>圧縮設定が破損しています (サイズが正しくありません)</translation>
    </message>
    <message>
        <source>its compression settings lie outside the file</source>
        <translation>圧縮設定がファイルの外にあります</translation>
    </message>
    <message>
        <source>its compression settings cannot be read</source>
        <translation>圧縮設定を読み取れません</translation>
    </message>
    <message>
        <source>its compression settings are damaged (window or reset interval)</source>
        <translation>圧縮設定が破損しています (ウィンドウまたはリセット間隔)</translation>
    </message>
    <message>
        <source>its compression settings are damaged (no blocks between resets)</source>
        <translation>圧縮設定が破損しています (リセット間にブロックがありません)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block size)</source>
        <translation>圧縮テーブルが破損しています (ブロック サイズ)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block count)</source>
        <translation>圧縮テーブルが破損しています (ブロック数)</translation>
    </message>
    <message>
        <source>its compression table is damaged (more data than blocks)</source>
        <translation>圧縮テーブルが破損しています (ブロックに対してデータが多すぎます)</translation>
    </message>
    <message>
        <source>its compression table is damaged (block offsets)</source>
        <translation>圧縮テーブルが破損しています (ブロック オフセット)</translation>
    </message>
    <message>
        <source>its compression table is damaged (compressed length)</source>
        <translation>圧縮テーブルが破損しています (圧縮後の長さ)</translation>
    </message>
    <message>
        <source>its directory is damaged (a compressed file lies outside the compressed data)</source>
        <translation>ディレクトリが破損しています (圧縮ファイルが圧縮データの外にあります)</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>ファイルが存在しません</translation>
    </message>
    <message>
        <source>the file cannot be read (%1)</source>
        <translation>ファイルを読み取れません (%1)</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>ファイルが空です</translation>
    </message>
    <message>
        <source>the compiled help file cannot be opened</source>
        <translation>コンパイル済みヘルプ ファイルを開けません</translation>
    </message>
    <message>
        <source>its pages run past the end of the file, which has been cut short</source>
        <translation>ページがファイルの末尾を越えています (ファイルが途中で切れています)</translation>
    </message>
</context>
<context>
    <name>ConditionChips</name>
    <message>
        <source>Remove this condition</source>
        <translation>この条件を削除</translation>
    </message>
</context>
<context>
    <name>FileSet</name>
    <message>
        <source>Database (*.mdb)</source>
        <translation>データベース (*.mdb)</translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>All columns</source>
        <translation>すべての列</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>フィルター:</translation>
    </message>
    <message>
        <source>Filter rows by text</source>
        <translation>テキストで行をフィルター</translation>
    </message>
    <message>
        <source>The column the filter looks in</source>
        <translation>フィルターが検索する列</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>大文字と小文字を区別する</translation>
    </message>
    <message>
        <source>Whole word</source>
        <translation>単語単位</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>正規表現</translation>
    </message>
    <message>
        <source>on</source>
        <translation>オン</translation>
    </message>
    <message>
        <source>off</source>
        <translation>オフ</translation>
    </message>
</context>
<context>
    <name>FilterPage</name>
    <message>
        <source>Bookmarked rows only</source>
        <translation>ブックマークした行のみ</translation>
    </message>
    <message>
        <source>Time range:</source>
        <translation>時間範囲:</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>Around the current row</source>
        <translation>現在の行の前後</translation>
    </message>
</context>
<context>
    <name>GridPage</name>
    <message>
        <source>Database: %1</source>
        <translation>データベース: %1</translation>
    </message>
    <message>
        <source>%1 of %2 rows</source>
        <translation>%2 行中 %1 行</translation>
    </message>
    <message>
        <source>invalid pattern</source>
        <translation>無効なパターン</translation>
    </message>
    <message>
        <source>Copy cell</source>
        <translation>セルをコピー</translation>
    </message>
    <message>
        <source>Copy rows</source>
        <translation>行をコピー</translation>
    </message>
    <message>
        <source>Show only this kind</source>
        <translation>この種類のトレースのみ表示</translation>
    </message>
    <message>
        <source>Hide this kind</source>
        <translation>この種類のトレースを非表示</translation>
    </message>
    <message>
        <source>Bookmarks are not ready yet: the rows&apos; marks are still being read.</source>
        <translation>ブックマークはまだ使用できません: 行のマークを読み込んでいます。</translation>
    </message>
    <message>
        <source>Passed the last row: went on from the first bookmark.</source>
        <translation>最後の行を過ぎたため、最初のブックマークから続けました。</translation>
    </message>
    <message>
        <source>Passed the first row: went on from the last bookmark.</source>
        <translation>最初の行を過ぎたため、最後のブックマークから続けました。</translation>
    </message>
    <message>
        <source>No row shown is bookmarked.</source>
        <translation>表示されている行にブックマークはありません。</translation>
    </message>
    <message>
        <source>Toggle Bookmark</source>
        <translation>ブックマークの切り替え</translation>
    </message>
    <message>
        <source>Note...</source>
        <translation>メモ...</translation>
    </message>
    <message>
        <source>Show only rows with this %1</source>
        <translation>この %1 の行のみ表示</translation>
    </message>
    <message>
        <source>Hide rows with this %1</source>
        <translation>この %1 の行を非表示</translation>
    </message>
    <message>
        <source>No row is shown.</source>
        <translation>表示されている行がありません。</translation>
    </message>
    <message>
        <source>Went to line %1, dated %2, for %3.</source>
        <translation>%3 に対して %1 行目 (%2) へ移動しました。</translation>
    </message>
    <message>
        <source>Go To</source>
        <translation>移動</translation>
    </message>
    <message>
        <source>Copying %1 rows...</source>
        <translation>%1 行をコピーしています...</translation>
    </message>
    <message>
        <source>Go to the first row at or after this date and time:</source>
        <translation>この日時以降の最初の行へ移動:</translation>
    </message>
    <message>
        <source>That row is not shown in the grid: a filter hides it.</source>
        <translation>その行はグリッドに表示されていません。フィルターで非表示になっています。</translation>
    </message>
</context>
<context>
    <name>MainStatusBar</name>
    <message>
        <source>not saved</source>
        <translation>未保存</translation>
    </message>
    <message>
        <source>Bookmarks and notes made in this file are kept until the program ends, but the file cannot be written: they are not saved in it.</source>
        <translation>このファイルのブックマークとメモはプログラムの終了まで保持されますが、ファイルに書き込めないため保存されません。</translation>
    </message>
</context>
<context>
    <name>MarksModel</name>
    <message>
        <source>Bookmark</source>
        <translation>ブックマーク</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>メモ</translation>
    </message>
</context>
<context>
    <name>MarksPanel</name>
    <message>
        <source>Marks</source>
        <translation>マーク</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>エクスポート(&amp;E)...</translation>
    </message>
    <message>
        <source>1 mark</source>
        <translation>1 件のマーク</translation>
    </message>
    <message>
        <source>%1 marks</source>
        <translation>%1 件のマーク</translation>
    </message>
    <message>
        <source>The marks could not be exported to %1: %2</source>
        <translation>マークを %1 にエクスポートできませんでした: %2</translation>
    </message>
    <message>
        <source>%1 exported to %2.</source>
        <translation>%1 を %2 にエクスポートしました。</translation>
    </message>
    <message>
        <source>Tab-separated text (*.tsv *.txt)</source>
        <translation>タブ区切りテキスト (*.tsv *.txt)</translation>
    </message>
    <message>
        <source>Comma-separated values (*.csv)</source>
        <translation>コンマ区切り値 (*.csv)</translation>
    </message>
    <message>
        <source>Export Marks</source>
        <translation>マークのエクスポート</translation>
    </message>
</context>
<context>
    <name>NoteDialog</name>
    <message>
        <source>Note</source>
        <translation>メモ</translation>
    </message>
    <message>
        <source>Note on this row (empty: no note):</source>
        <translation>この行のメモ (空欄: メモなし):</translation>
    </message>
    <message>
        <source>OK (Ctrl+Enter)</source>
        <translation>OK (Ctrl+Enter)</translation>
    </message>
    <message>
        <source>Not taken: a note holds at most %1 characters, and this one would have %2.</source>
        <translation>受け付けられません: メモは最大 %1 文字ですが、この内容は %2 文字になります。</translation>
    </message>
</context>
<context>
    <name>NoticeBox</name>
    <message>
        <source>Reload</source>
        <translation>再読み込み</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>The traces of %1 could not be loaded: %2</source>
        <translation>%1 のトレースを読み込めませんでした: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is read-only. It was opened for viewing and was not upgraded to the newer format.</source>
        <translation>診断データベース %1 は読み取り専用です。表示用に開かれ、新しい形式へのアップグレードは行われていません。</translation>
    </message>
    <message>
        <source>Not all traces of %1 could be loaded: %2</source>
        <translation>%1 のトレースの一部を読み込めませんでした: %2</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; %3 traces could be read.</source>
        <translation>診断データベース %1 は破損しています (%2)。読み取り専用で開かれ、アップグレードは行われていません。読み取れたトレースは %3 件です。</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only and was not upgraded; the traces that can be read are shown.</source>
        <translation>診断データベース %1 は破損しています (%2)。読み取り専用で開かれ、アップグレードは行われていません。読み取れるトレースを表示しています。</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; %3 traces could be read.</source>
        <translation>診断データベース %1 は破損しています (%2)。読み取り専用で開かれています。読み取れたトレースは %3 件です。</translation>
    </message>
    <message>
        <source>The trace database %1 is damaged (%2). It was opened for reading only; the traces that can be read are shown.</source>
        <translation>診断データベース %1 は破損しています (%2)。読み取り専用で開かれています。読み取れるトレースを表示しています。</translation>
    </message>
    <message>
        <source>The opening of the trace database %1 was cancelled. It was not changed.</source>
        <translation>診断データベース %1 を開く処理はキャンセルされました。データベースは変更されていません。</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file does not exist.</source>
        <translation>診断データベース %1 を開けません: ファイルが存在しません。</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is in the Jet 3 or ACE (Access 97, or Access 2007 and later) format, which this version does not read.</source>
        <translation>診断データベース %1 を開けません: このバージョンでは読み取れない Jet 3 または ACE (Access 97、または Access 2007 以降) の形式です。</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is not a Jet 4 (Access 2000-2003) database.</source>
        <translation>診断データベース %1 を開けません: Jet 4 (Access 2000-2003) のデータベースではありません。</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: it is locked by another program.</source>
        <translation>診断データベース %1 を開けません: 別のプログラムによってロックされています。</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: the file is damaged (%2).</source>
        <translation>診断データベース %1 を開けません: ファイルが破損しています (%2)。</translation>
    </message>
    <message>
        <source>The trace database %1 cannot be opened: %2.</source>
        <translation>診断データベース %1 を開けません: %2。</translation>
    </message>
    <message>
        <source>The trace database %1 has changed on disk since it was opened. The traces shown are those it held then; reload it to see what it holds now.</source>
        <translation>診断データベース %1 は開いた後にディスク上で変更されました。表示されているのは開いた時点のトレースです。現在の内容を見るには再読み込みしてください。</translation>
    </message>
    <message>
        <source>Not every trace in %1 could be read; the file is damaged. Could not be read: %2.</source>
        <translation>%1 のトレースの一部を読み取れませんでした。ファイルが破損しています。読み取れなかった部分: %2。</translation>
    </message>
    <message>
        <source>The trace database %1 is locked by another program. It was opened for reading only and was not upgraded.</source>
        <translation>診断データベース %1 は別のプログラムによってロックされています。読み取り専用で開かれ、アップグレードは行われていません。</translation>
    </message>
</context>
<context>
    <name>RowConditions</name>
    <message>
        <source>From %1 to %2</source>
        <translation>%1 から %2 まで</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(空)</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 が %2</translation>
    </message>
    <message>
        <source>%1 is not %2</source>
        <translation>%1 が %2 以外</translation>
    </message>
</context>
<context>
    <name>Timeline</name>
    <message>
        <source>Click: go to that moment. Drag: show only that time range. Wheel: zoom. Double click: every row&apos;s time.</source>
        <translation>クリック: その時刻へ移動。ドラッグ: その時間範囲のみ表示。ホイール: ズーム。ダブルクリック: 全行の時間。</translation>
    </message>
    <message>
        <source>No dated rows are shown.</source>
        <translation>日付のある行が表示されていません。</translation>
    </message>
</context>
<context>
    <name>TraceGridModel</name>
    <message>
        <source>Database</source>
        <translation>データベース</translation>
    </message>
</context>
<context>
    <name>dlgFind</name>
    <message>
        <source>Invalid pattern: </source>
        <translation>無効なパターン: </translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Add Database...</source>
        <translation>データベースの追加(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Compact Rows</source>
        <translation>行を詰めて表示(&amp;C)</translation>
    </message>
    <message>
        <source>Toggle &amp;Bookmark</source>
        <translation>ブックマークの切り替え(&amp;B)</translation>
    </message>
    <message>
        <source>Ne&amp;xt Bookmark</source>
        <translation>次のブックマーク(&amp;X)</translation>
    </message>
    <message>
        <source>Pre&amp;vious Bookmark</source>
        <translation>前のブックマーク(&amp;V)</translation>
    </message>
    <message>
        <source>N&amp;ote...</source>
        <translation>メモ(&amp;O)...</translation>
    </message>
    <message>
        <source>Export failed (%1)</source>
        <translation>エクスポートに失敗しました (%1)</translation>
    </message>
    <message>
        <source>Export &amp;Selected Rows...</source>
        <translation>選択した行をエクスポート(&amp;S)...</translation>
    </message>
    <message>
        <source>Copy &amp;As</source>
        <translation>形式を指定してコピー(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Tab-Separated Text</source>
        <translation>タブ区切りテキスト(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;CSV (Comma-Separated Values)</source>
        <translation>CSV (コンマ区切り)(&amp;C)</translation>
    </message>
    <message>
        <source>The current row has no call.</source>
        <translation>現在の行には通話がありません。</translation>
    </message>
    <message>
        <source>&amp;Go To...</source>
        <translation>移動(&amp;G)...</translation>
    </message>
    <message>
        <source>&amp;Timeline</source>
        <translation>タイムライン(&amp;T)</translation>
    </message>
    <message>
        <source>Show Only This Ca&amp;ll</source>
        <translation>この通話のみ表示(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Marks</source>
        <translation>マーク(&amp;M)</translation>
    </message>
</context>
<context>
    <name>help::HelpWindow</name>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>The help file %1 cannot be shown: %2.</source>
        <translation>ヘルプ ファイル %1 を表示できません: %2。</translation>
    </message>
    <message>
        <source>The help file %1 has no page to show.</source>
        <translation>ヘルプ ファイル %1 には表示するページがありません。</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: %2.</source>
        <translation>ヘルプ ファイル %1 は破損しています: %2。</translation>
    </message>
    <message>
        <source>The help file %1 is damaged: its page %2 cannot be read.</source>
        <translation>ヘルプ ファイル %1 は破損しています: ページ %2 を読み取れません。</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>目次</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>索引</translation>
    </message>
    <message>
        <source>Type a keyword</source>
        <translation>キーワードを入力</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>ナビゲーション</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>進む</translation>
    </message>
    <message>
        <source>Help cannot be shown</source>
        <translation>ヘルプを表示できません</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>jobs</name>
    <message>
        <source>The work could not be started: the system has no thread to spare for it. Close other programs, then try again.</source>
        <translation>処理を開始できませんでした: システムに空いているスレッドがありません。ほかのプログラムを閉じてから、もう一度実行してください。</translation>
    </message>
</context>
</TS>
