// One figure of the benchmarks, for the table that scripts/bench.sh prints at its end. Each
// section still prints its own lines; with VORNTEXT_BENCH_RECORD set it also appends one JSON
// line per figure to that file:
//   name     what was measured
//   value    the figure, in `unit`
//   floor    what it is held against (a floor measured in the same run, or a reference size),
//            in `unit`; null when the figure has only a target
//   ratio    value / floor, or value / the target's limit when there is no floor
//   limit    the largest ratio (or, with no floor, value) that meets the target; null: none set
//   target   the target as people read it ("<= 1.15x floor", "<= 0.5 ms")
import { appendFileSync } from "node:fs";

export function record({ name, value, unit, floor = null, ratio, limit = null, target = "" }) {
  const file = process.env.VORNTEXT_BENCH_RECORD;
  if (!file) return;
  const figure = { name, value, unit, floor, ratio, limit, target };
  appendFileSync(file, `${JSON.stringify(figure)}\n`);
}
