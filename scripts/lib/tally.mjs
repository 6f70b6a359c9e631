// Sums every test layer's results into the one closing line "N passed, N failed".
// Reads the JUnit files the runners wrote and the pass/fail lines of the plain steps;
// a layer that was expected but wrote no results counts as one failure.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
const failures = [];

function readLines(name) {
  const path = join(dir, name);
  return existsSync(path) ? readFileSync(path, "utf8").split("\n").filter(Boolean) : [];
}

for (const line of readLines("steps.txt")) {
  const [verdict, name] = line.split(" ");
  if (verdict === "pass") passed += 1;
  else {
    failed += 1;
    failures.push(`step ${name}`);
  }
}

for (const file of readLines("expected.txt")) {
  const path = join(dir, file);
  if (!existsSync(path)) {
    failed += 1;
    failures.push(`${file}: the layer wrote no results`);
    continue;
  }
  const xml = readFileSync(path, "utf8");
  const cases = xml.match(/<testcase\b[\s\S]*?(?:\/>|<\/testcase>)/g) ?? [];
  for (const testCase of cases) {
    const name = /name="([^"]*)"/.exec(testCase)?.[1] ?? "?";
    if (/<(failure|error)\b/.test(testCase)) {
      failed += 1;
      failures.push(`${file}: ${name}`);
    } else if (/<skipped\b/.test(testCase)) {
      skipped += 1;
    } else {
      passed += 1;
    }
  }
}

if (failures.length > 0) {
  console.log("Failed:");
  for (const failure of failures) console.log(`  ${failure}`);
}
const tail = skipped > 0 ? `, ${skipped} skipped` : "";
console.log(`${passed} passed, ${failed} failed${tail}`);
process.exit(failed > 0 ? 1 : 0);
