// VornText as a user installs it: the Debian package that scripts/package.sh makes, checked by
// Debian's own tools, installed with apt into a fresh minimal Debian root of this machine's
// release, started there on the headless desktop's X server, switched to start at login, and
// purged. Runs inside scripts/desktop-session.sh (it needs DISPLAY) as root (chroot, mount).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { copyFile, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";
import { ROOT, endProcess, startProgram } from "../e2e/lib/program.mjs";
import { eventually, sleep } from "../e2e/lib/desktop.mjs";
import { makeRoot, processesIn } from "./lib/debian-root.mjs";

const run = promisify(execFile);
const PACKAGE_FILE = "vorntext_0.1.0_amd64.deb";
const ENTRY = "/usr/share/applications/com.derodiv.vorntext.desktop";
const METAINFO = "/usr/share/metainfo/com.derodiv.vorntext.metainfo.xml";

let deb = "";
let work = "";
let root = null;
let installedFiles = [];
let program = null;

// Sharp edges of a grab: pixels whose grey level differs by more than 48 from their right-hand
// neighbour. A window showing only its background has next to none; a page of text has thousands.
async function sharpEdges(png) {
  const { stdout } = await run("/usr/bin/convert", [png, "-format", "%w %h", "info:"]);
  const [width, height] = stdout.trim().split(" ").map(Number);
  const { stdout: grey } = await run(
    "/usr/bin/convert",
    [png, "-colorspace", "gray", "-depth", "8", "gray:-"],
    {
      encoding: "buffer",
      maxBuffer: 64 * 1024 * 1024,
    },
  );
  let edges = 0;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x + 1 < width; x += 1) {
      const at = y * width + x;
      if (Math.abs(grey[at] - grey[at + 1]) > 48) edges += 1;
    }
  }
  return edges;
}

// The ids of the visible windows of process `pid`.
async function windowsOf(pid) {
  const { stdout } = await run("xdotool", [
    "search",
    "--onlyvisible",
    "--pid",
    String(pid),
    "--name",
    "^VornText$",
  ]).catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean);
}

// The centres of what a user clicks to reach the start-at-login switch, in window coordinates,
// read from the same page in the test build through WebDriver: the onboarding's buttons, then
// Preferences, the General tab and the switch. Text wraps by the fonts at hand, so the test build
// is given exactly the root's fonts and font settings.
async function clickTargets() {
  const fontsConf = path.join(work, "fonts.conf");
  writeFileSync(
    fontsConf,
    `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>${root.path("/usr/share/fonts")}</dir>
  <include ignore_missing="yes">${root.path("/etc/fonts/conf.d")}</include>
  <cachedir>${path.join(work, "fontconfig-cache")}</cachedir>
</fontconfig>
`,
  );
  const driverProgram = await startProgram({ env: { FONTCONFIG_FILE: fontsConf } });
  try {
    const { driver } = driverProgram;
    await driver.wait(until.elementLocated(By.css(".onboarding-modal button")), 20000);
    // Views slide in: the centre counts once it holds still.
    const centre = async (element) => {
      let last = "";
      for (let reading = 0; reading < 50; reading += 1) {
        const rect = await element.getRect();
        const point = {
          x: Math.round(rect.x + rect.width / 2),
          y: Math.round(rect.y + rect.height / 2),
        };
        if (JSON.stringify(point) === last) return point;
        last = JSON.stringify(point);
        await sleep(200);
      }
      throw new Error("the page kept moving");
    };
    const targets = [];
    for (let slide = 0; slide < 10; slide += 1) {
      const buttons = await driver.findElements(By.css(".onboarding-modal button"));
      if (buttons.length === 0) break;
      targets.push({ what: await buttons[0].getText(), ...(await centre(buttons[0])) });
      await buttons[0].click();
      await sleep(300);
    }
    const preferences = await driver.wait(
      until.elementLocated(By.css('button[title="Preferences"]')),
      10000,
    );
    targets.push({ what: "Preferences", ...(await centre(preferences)) });
    await preferences.click();
    const general = await driver.wait(
      until.elementLocated(By.xpath('//button[normalize-space()="General"]')),
      10000,
    );
    targets.push({ what: "General", ...(await centre(general)) });
    await general.click();
    const toggle = await driver.wait(
      until.elementLocated(By.css(".settings-item .toggle-switch.premium")),
      10000,
    );
    targets.push({ what: "Launch on System Startup", ...(await centre(toggle)) });
    return targets;
  } finally {
    await driverProgram.quit();
  }
}

// Starts the installed program in the root, on the session's X server, under a session bus of its
// own; gives {window, stderr(), stop()} once its window shows. stop() ends every process in the
// root by its PID.
async function startInstalled() {
  mkdirSync(root.path("/run/user/0"), { recursive: true, mode: 0o700 });
  const child = spawn(
    "chroot",
    root.command("dbus-run-session", ["--", "vorntext"], {
      DISPLAY: process.env.DISPLAY,
      XDG_RUNTIME_DIR: "/run/user/0",
    }),
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  let stderr = "";
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const stop = async () => {
    for (let round = 0; round < 3 && processesIn(root.root).length > 0; round += 1) {
      await Promise.all(processesIn(root.root).map((pid) => endProcess(pid, 3000)));
    }
  };
  const pid = await eventually(
    () =>
      processesIn(root.root).find((candidate) => {
        try {
          return readFileSync(`/proc/${candidate}/comm`, "utf8").trim() === "vorntext";
        } catch {
          return false;
        }
      }),
    30000,
  );
  const windows = pid
    ? await eventually(async () => {
        const found = await windowsOf(pid);
        return found.length > 0 ? found : null;
      }, 60000)
    : null;
  if (!windows) {
    await stop();
    throw new Error(`the installed program showed no window: ${stderr}`);
  }
  return { window: windows[0], stderr: () => stderr, stop };
}

describe("the Debian package", () => {
  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), "vorntext-package-"));
  });

  after(async () => {
    if (program) await program.stop();
    if (root) await root.remove();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test("scripts/package.sh builds it and prints its path last", { timeout: 1200000 }, async () => {
    const { stdout } = await run(path.join(ROOT, "scripts/package.sh"), [], {
      cwd: ROOT,
      timeout: 1200000,
      maxBuffer: 64 * 1024 * 1024,
    });
    deb = stdout.trim().split("\n").at(-1);
    assert.equal(path.basename(deb), PACKAGE_FILE);
    assert.ok(existsSync(deb), `${deb} does not exist`);

    const field = async (name) => (await run("dpkg-deb", ["-f", deb, name])).stdout.trim();
    assert.equal(await field("Package"), "vorntext");
    assert.equal(await field("Version"), "0.1.0");
    assert.equal(await field("Architecture"), "amd64");
    assert.match(await field("Depends"), /\blibwebkit2gtk-4\.1-0 \(>= [^)]+\)/);
    assert.match(await field("Depends"), /\blibayatana-appindicator3-1 \(>= [^)]+\)/);
    // The glyph palette's fonts, and one that draws every combining mark a text may carry.
    assert.equal(
      await field("Recommends"),
      "fonts-dejavu-core, fonts-noto-color-emoji, fonts-wqy-microhei, fonts-lohit-knda, fonts-tlwg-loma, fonts-tibetan-machine, fonts-freefont-ttf",
    );

    const { stdout: listing } = await run("dpkg-deb", ["-c", deb]);
    const files = listing
      .split("\n")
      .filter((line) => line && !line.startsWith("d"))
      .map((line) => line.slice(line.indexOf("./") + 1));
    assert.deepEqual(files.sort(), [
      "/usr/bin/vorntext",
      ENTRY,
      "/usr/share/doc/vorntext/changelog.gz",
      "/usr/share/doc/vorntext/copyright",
      "/usr/share/icons/hicolor/128x128/apps/com.derodiv.vorntext.png",
      "/usr/share/icons/hicolor/256x256/apps/com.derodiv.vorntext.png",
      "/usr/share/icons/hicolor/32x32/apps/com.derodiv.vorntext.png",
      "/usr/share/man/man1/vorntext.1.gz",
      METAINFO,
    ]);
  });

  test("lintian reports no errors and no warnings", { timeout: 600000 }, async () => {
    assert.ok(deb, "no package");
    const { stdout } = await run("lintian", ["--tag-display-limit", "0", deb], {
      timeout: 600000,
      maxBuffer: 16 * 1024 * 1024,
    }).catch((error) => ({ stdout: `${error.stdout}${error.stderr}` }));
    const findings = stdout.split("\n").filter((line) => /^[EW]: /.test(line));
    assert.deepEqual(findings, []);
  });

  test("the desktop entry and the AppStream metadata validate", { timeout: 120000 }, async () => {
    assert.ok(deb, "no package");
    const unpacked = path.join(work, "unpacked");
    await run("dpkg-deb", ["-x", deb, unpacked]);
    await run("desktop-file-validate", [path.join(unpacked, ENTRY)]);
    await run("appstreamcli", ["validate", "--no-net", "--strict", path.join(unpacked, METAINFO)]);
    const entry = readFileSync(path.join(unpacked, ENTRY), "utf8");
    assert.match(entry, /^Name=VornText$/m);
    assert.match(entry, /^Icon=com\.derodiv\.vorntext$/m);
    assert.match(entry, /^StartupWMClass=com\.derodiv\.vorntext$/m);
  });

  test(
    "apt installs it into a fresh minimal Debian root, where every library of the program and of the web engine's helpers resolves",
    { timeout: 1800000 },
    async () => {
      assert.ok(deb, "no package");
      root = await makeRoot();
      await copyFile(deb, root.path(`/tmp/${PACKAGE_FILE}`));
      await root.exec("apt-get", ["update", "-qq"], { apt: true, timeout: 900000 });
      // Without Recommends: the Depends alone must make the program work.
      await root.exec(
        "apt-get",
        ["install", "-y", "-qq", "--no-install-recommends", `/tmp/${PACKAGE_FILE}`],
        { apt: true, timeout: 1500000 },
      );
      installedFiles = (await root.exec("dpkg", ["-L", "vorntext"])).stdout
        .split("\n")
        .filter((file) => file.startsWith("/usr/"));
      assert.ok(installedFiles.includes("/usr/bin/vorntext"), installedFiles.join("\n"));

      const helpers = (await root.exec("dpkg", ["-L", "libwebkit2gtk-4.1-0"])).stdout
        .split("\n")
        .filter((file) => /\/webkit2gtk-4\.1\/.+/.test(file));
      assert.ok(
        helpers.some((file) => file.endsWith("/WebKitWebProcess")),
        helpers.join("\n"),
      );
      const missing = [];
      for (const file of ["/usr/bin/vorntext", ...helpers]) {
        const { stdout } = await root
          .exec("ldd", [file])
          .catch((error) => ({ stdout: error.stdout ?? "" }));
        for (const line of stdout.split("\n")) {
          if (/not found/.test(line)) missing.push(`${file}: ${line.trim()}`);
        }
      }
      assert.deepEqual(missing, []);
    },
  );

  test(
    "the installed program shows its page on the desktop's X server",
    { timeout: 180000 },
    async () => {
      assert.ok(installedFiles.length > 0, "not installed");
      // A session bus, as every desktop has: installed only now, so it cannot stand in for a
      // missing dependency of the package.
      await root.exec("apt-get", ["install", "-y", "-qq", "--no-install-recommends", "dbus"], {
        apt: true,
        timeout: 600000,
      });
      program = await startInstalled();
      const { window } = program;

      const { stdout: wmClass } = await run("xprop", ["-id", window, "WM_CLASS"]);
      assert.equal(
        wmClass.trim(),
        'WM_CLASS(STRING) = "com.derodiv.vorntext", "com.derodiv.vorntext"',
      );

      const grab = path.join(work, "installed.png");
      const edges = await eventually(
        async () => {
          await run("import", ["-window", window, grab]);
          const found = await sharpEdges(grab);
          return found >= 2500 ? found : null;
        },
        60000,
        1000,
      );
      assert.ok(
        edges,
        `the window shows no page: ${await sharpEdges(grab)} sharp edges\n${program.stderr()}`,
      );
    },
  );

  test(
    "start at login, switched on in the installed program, runs /usr/bin/vorntext",
    { timeout: 600000 },
    async () => {
      assert.ok(program, "the installed program did not run");
      await program.stop();
      program = null;
      // apt installs the package's Recommends with it by default: the glyph palette's fonts.
      const recommends = (await run("dpkg-deb", ["-f", deb, "Recommends"])).stdout
        .split(",")
        .map((name) => name.trim())
        .filter(Boolean);
      await root.exec(
        "apt-get",
        ["install", "-y", "-qq", "--no-install-recommends", ...recommends],
        {
          apt: true,
          timeout: 600000,
        },
      );
      const targets = await clickTargets();
      program = await startInstalled();
      await eventually(
        async () => {
          await run("import", ["-window", program.window, path.join(work, "start.png")]);
          return (await sharpEdges(path.join(work, "start.png"))) >= 2500;
        },
        60000,
        1000,
      );
      const { stdout } = await run("xdotool", ["getwindowgeometry", program.window]);
      const [, left, top] = /Position: (-?\d+),(-?\d+)/.exec(stdout).map(Number);
      const entry = root.path("/root/.config/autostart/VornText.desktop");
      for (const target of targets) {
        await run("xdotool", [
          "mousemove",
          "--sync",
          String(left + target.x),
          String(top + target.y),
          "click",
          "1",
        ]);
        await sleep(1500);
      }
      assert.ok(
        await eventually(() => existsSync(entry), 15000),
        `no autostart entry after clicking ${JSON.stringify(targets)}`,
      );
      const text = readFileSync(entry, "utf8");
      assert.match(text, /^Exec="\/usr\/bin\/vorntext" --minimized$/m);
      assert.match(text, /^Name=VornText$/m);
      assert.match(text, /^Icon=com\.derodiv\.vorntext$/m);
      await run("desktop-file-validate", [entry]);
    },
  );

  test("apt purge leaves none of its files", { timeout: 600000 }, async () => {
    assert.ok(installedFiles.length > 0, "not installed");
    if (program) await program.stop();
    program = null;
    await root.exec("apt-get", ["purge", "-y", "-qq", "vorntext"], { apt: true, timeout: 600000 });
    const left = installedFiles.filter((file) => {
      const inRoot = root.path(file);
      // Folders that other packages share (/usr/share/icons/hicolor/...) stay; files must go.
      return existsSync(inRoot) && !isFolder(inRoot);
    });
    assert.deepEqual(left, []);
    assert.equal(existsSync(root.path("/usr/share/doc/vorntext")), false);
    const status = await root
      .exec("dpkg-query", ["-W", "-f=${Status}", "vorntext"])
      .catch((error) => error);
    assert.notEqual(status.stdout, "install ok installed");
  });
});

function isFolder(file) {
  return statSync(file).isDirectory();
}
