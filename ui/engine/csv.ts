import { parse } from "csv-parse/browser/esm/sync";
import { isBlank } from "./charClasses";

function tableLine(cells: readonly string[]): string {
  return `| ${cells.join(" | ")} |`;
}

function failureMessage(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : "Invalid format.";
}

/**
 * Reads the text as comma-separated values and writes a Markdown pipe table whose
 * width is the header's: shorter rows are padded with empty cells, longer ones cut.
 */
export function csvToMarkdown(text: string): string {
  if (isBlank(text)) return "";
  let records: string[][];
  try {
    records = parse(text, {
      skip_empty_lines: true,
      relax_quotes: true,
      relax_column_count: true,
    }) as string[][];
  } catch (error) {
    console.error("CSV Parse Error", error);
    return `Error parsing CSV data: ${failureMessage(error)}`;
  }
  if (records.length === 0 || records[0].length === 0) return "";
  const header = records[0];
  const width = header.length;
  const lines = [tableLine(header), tableLine(header.map(() => "---"))];
  for (let index = 1; index < records.length; index += 1) {
    const row = records[index];
    const cells = row.length === width ? row : row.slice(0, width);
    while (cells.length < width) cells.push("");
    lines.push(tableLine(cells));
  }
  return lines.join("\n");
}
