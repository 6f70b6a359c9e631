import { beforeEach } from "vitest";

// Each test is a first start of the program: the window's session storage, which a page keeps
// its texts in for a reload after its web process ended, begins empty.
beforeEach(() => {
  if (typeof sessionStorage !== "undefined") sessionStorage.clear();
});
