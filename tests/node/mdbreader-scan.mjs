// mdbreader-scan.mjs — the scan benchmark's npm side: reads the whole file, then every row
// of TABLE with every column value, as mdb-reader hands them out, and prints the row count.
//   node mdbreader-scan.mjs FILE TABLE
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

try {
    const [file, name] = process.argv.slice(2);
    if (!file || !name) throw new Error("usage: mdbreader-scan.mjs FILE TABLE");
    const table = new MDBReader(readFileSync(file)).getTable(name);
    const columns = table.getColumnNames();
    let rows = 0;
    let touched = 0;
    for (const row of table.getData()) {
        ++rows;
        for (const c of columns) if (row[c] !== null) ++touched;
    }
    process.stdout.write(`rows=${rows} values=${touched}\n`);
} catch (e) {
    process.stderr.write(`mdb-reader: ${e && e.message ? e.message : e}\n`);
    process.exit(1);
}
