// mdbreader-dump.mjs — what the npm reader mdb-reader reads from a Jet file, in a plain form the
// cross-reader comparison can parse without guessing.
//
//   node mdbreader-dump.mjs FILE            {"user":[...],"system":[...]} on one line
//   node mdbreader-dump.mjs FILE TABLE      a header line {"columns":[{name,type,size,...}]},
//                                           then one JSON array per row, values in column order
//
// Values: null; booleans; numbers as JSON numbers (JSON.stringify gives the shortest form that
// reads back to the same double, so nothing is lost); NaN and the infinities, which JSON cannot
// hold, as the strings "NaN", "Infinity", "-Infinity"; Date/Time as the UTC ISO text with
// milliseconds (mdb-reader builds its Date from the serial date counted in UTC); binary and OLE
// as base64; currency, numeric and GUID as the reader's own text.
// Any failure: one line on standard error, exit status 1.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function encode(value) {
    if (value === null || value === undefined) return null;
    if (typeof value === "number") {
        if (Number.isNaN(value)) return "NaN";
        if (!Number.isFinite(value)) return value > 0 ? "Infinity" : "-Infinity";
        return value;
    }
    if (typeof value === "bigint") return value.toString();
    if (value instanceof Date) return Number.isNaN(value.getTime()) ? "Invalid Date" : value.toISOString();
    if (Buffer.isBuffer(value)) return value.toString("base64");
    return value;
}

function main(argv) {
    if (argv.length < 1 || argv.length > 2) {
        throw new Error("usage: mdbreader-dump.mjs FILE [TABLE]");
    }
    const reader = new MDBReader(readFileSync(argv[0]));
    if (argv.length === 1) {
        const user = reader.getTableNames({ normalTables: true, systemTables: false });
        const system = reader.getTableNames({ normalTables: false, systemTables: true });
        process.stdout.write(JSON.stringify({ user, system }) + "\n");
        return;
    }
    const table = reader.getTable(argv[1]);
    const columns = table.getColumns();
    const names = columns.map((c) => c.name);
    const out = [JSON.stringify({ columns: columns.map((c) => ({ ...c })) })];
    for (const row of table.getData()) {
        out.push(JSON.stringify(names.map((n) => encode(row[n]))));
    }
    process.stdout.write(out.join("\n") + "\n");
}

try {
    main(process.argv.slice(2));
} catch (e) {
    process.stderr.write(`mdb-reader: ${e && e.message ? e.message : e}\n`);
    process.exit(1);
}
