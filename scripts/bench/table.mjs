// Prints the figures that the benchmark sections recorded (scripts/bench/lib/record.mjs) as one
// table: figure, value, floor, ratio, target, met. Sections that failed left no figures; their
// names are given on the command line after the record file and listed as missing.
import { readFileSync } from "node:fs";

const [file, ...failed] = process.argv.slice(2);
let figures = [];
try {
  figures = readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));
} catch {
  // no section recorded anything
}

const number = (value, unit) => {
  if (value === null || value === undefined) return "-";
  const digits = Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : value >= 1 ? 2 : 3;
  return `${value.toFixed(digits)}${unit ? ` ${unit}` : ""}`;
};

const rows = figures.map((figure) => {
  const met =
    figure.limit === null || figure.limit === undefined
      ? "-"
      : figure.ratio <= figure.limit
        ? "yes"
        : "NO";
  return [
    figure.name,
    number(figure.value, figure.unit),
    number(figure.floor, figure.unit),
    figure.ratio === null || figure.ratio === undefined ? "-" : `${figure.ratio.toFixed(2)}x`,
    figure.target || "-",
    met,
  ];
});
for (const name of failed) rows.push([name, "FAILED", "-", "-", "-", "-"]);

const header = ["figure", "value", "floor", "ratio", "target", "met"];
const widths = header.map((title, column) =>
  Math.max(title.length, ...rows.map((row) => row[column].length)),
);
const line = (cells) =>
  cells
    .map((cell, column) => (column === 0 ? cell.padEnd : cell.padStart).call(cell, widths[column]))
    .join("  ");
console.log(line(header));
console.log(widths.map((width) => "-".repeat(width)).join("  "));
for (const row of rows) console.log(line(row));
