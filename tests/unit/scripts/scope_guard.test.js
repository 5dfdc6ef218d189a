"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { part, domain } = require("./load.js");

const { scopeTarget, runGuard } = part("scope_guard.js");
const O = "https://app." + domain;
const START = O + "/app/lumo?standalone=1&sv=1.0.0.13";

test("scopeTarget", () => {
  const cases = [
    // [start, here, referrer, expected]
    [START, O + "/", "", START],
    [START, O, "", START],
    [START, O + "/index.html", "", START],
    [START, O + "/index.htm", "", START],
    [START, O + "/home", "", START],
    [START, O + "/Home", "", ""],
    [START, O + "/home/", "", ""],
    [START, O + "/?auth=1", "", ""],
    [START, O + "/?next", "", ""],
    [START, O + "/?x=1&ticket=t", "", ""],
    [START, O + "/?redirect=&share=1", "", ""],
    [START, O + "/?kelto_sso=1", "", ""],
    [START, O + "/?signin", "", ""],
    [START, O + "/?login=x", "", ""],
    [START, O + "/?Auth=1", "", START],
    [START, O + "/#auth", "", START],
    [START, O + "/app/lumo", "", ""],
    [START, O + "/app/lumo?x=1", O + "/", ""],
    [START, O + "/app/lumo/settings", O + "/", ""],
    [START, O + "/app/lumox", "", ""],
    [START, O + "/app/lumox", O + "/", START],
    [START, O + "/app/other", O + "/", START],
    [START, O + "/app/other", O + "/home?x=1", START],
    [START, O + "/app/other", O + "/app/lumo", ""],
    [START, O + "/app/other", "https://other." + domain + "/", ""],
    [START, O + "/app/other", "not a url", ""],
    [START, O + "/app/other", "", ""],
    [START, "https://id.example/", "", ""],
    [START, "http://app." + domain + "/", "", ""],
    [START, "https://app." + domain + ":8443/", "", ""],
    [START, O + "/api/sso/session?ticket=t&next=%2Fapp%2Flumo", "", ""],
    ["https://app." + domain + ":443/app/lumo", O + "/", "", O + "/app/lumo"],
    [O + "/app/browser", O + "/", "", ""],
    [O + "/app/browser/x", O + "/", "", ""],
    [O + "/app/browserx", O + "/", "", O + "/app/browserx"],
    [O + "/app/lumo/deep?q", O + "/app/lumo/other", "", ""],
    [O + "/app/", O + "/", "", ""],
    [O + "/home", O + "/", "", ""],
    ["not a url", O + "/", "", ""],
    [START, "not a url", "", ""],
  ];
  for (const [start, here, referrer, expected] of cases)
    assert.equal(scopeTarget(start, here, referrer), expected, `${start} | ${here} | ${referrer}`);
});

class MemoryStorage {
  constructor(items = {}) { this.items = new Map(Object.entries(items)); }
  getItem(key) { return this.items.has(key) ? this.items.get(key) : null; }
  setItem(key, value) { this.items.set(key, String(value)); }
}

function page({ href = O + "/", referrer = "", storage, panel = START, top, replaceThrows = false } = {}) {
  const replaced = [];
  const win = {
    __KT_PANEL_URL: panel,
    location: {
      href,
      replace(url) {
        if (replaceThrows) throw new Error("blocked");
        replaced.push(url);
      },
    },
    document: { referrer },
  };
  if (storage !== undefined)
    Object.defineProperty(win, "sessionStorage", { get() { if (storage instanceof Error) throw storage; return storage; } });
  win.self = win;
  win.top = top || win;
  return { win, replaced };
}

const load = (options, now) => {
  const p = page(options);
  runGuard(p.win, () => now);
  return p;
};

test("a bounce is counted in session storage", () => {
  const storage = new MemoryStorage();
  const { win, replaced } = load({ storage }, 1000);
  assert.deepEqual(replaced, [START]);
  assert.equal(storage.getItem("kelto.scope.bounce"), '{"n":1,"t":1000}');
  assert.equal(win.__KT_SCOPE_GUARD__, true);
  assert.equal(win.__ktScopeTarget, scopeTarget);
});

test("three bounces in a run, then the window stays until 15 s after the last", () => {
  const storage = new MemoryStorage();
  const times = [0, 1000, 2000, 3000, 16999, 17000];
  const bounced = times.map((t) => load({ storage }, t).replaced.length);
  assert.deepEqual(bounced, [1, 1, 1, 0, 0, 1]);
  assert.equal(storage.getItem("kelto.scope.bounce"), '{"n":1,"t":17000}');
});

test("stored records that do not count", () => {
  const cases = [
    ['{"n":5,"t":1}', 15001, 1],          // run over
    ['{"n":"5","t":1000}', 2000, 1],       // n not a number
    ['{"n":5,"t":"1000"}', 2000, 1],       // t not a number
    ["null", 2000, 1],
    ["", 2000, 1],
    ['{"n":2.9,"t":1000}', 2000, 3],       // truncated to 2
    ['{"n":4294967298,"t":1000}', 2000, 3], // 32-bit: 2
  ];
  for (const [stored, now, next] of cases) {
    const storage = new MemoryStorage({ "kelto.scope.bounce": stored });
    const { replaced } = load({ storage }, now);
    assert.deepEqual(replaced, [START], stored);
    assert.equal(JSON.parse(storage.getItem("kelto.scope.bounce")).n, next, stored);
  }
});

test("fallback through the ktb parameter when session storage fails", () => {
  const failing = [
    new Error("SecurityError"),
    { getItem() { throw new Error("denied"); }, setItem() {} },
    { getItem() { return null; }, setItem() { throw new Error("QuotaExceeded"); } },
    new MemoryStorage({ "kelto.scope.bounce": "{not json" }),
    null,
  ];
  for (const storage of failing) {
    assert.deepEqual(load({ storage }, 0).replaced, [START + "&ktb=1"]);
    assert.deepEqual(load({ storage, href: O + "/?ktb=1" }, 0).replaced, [START + "&ktb=2"]);
    assert.deepEqual(load({ storage, href: O + "/?x=1&ktb=2" }, 0).replaced, []);
    assert.deepEqual(load({ storage, href: O + "/?ktb=01" }, 0).replaced, [START + "&ktb=2"]);
    assert.deepEqual(load({ storage, href: O + "/?ktb=" }, 0).replaced, [START + "&ktb=1"]);
  }
  const storage = new Error("SecurityError");
  assert.deepEqual(load({ storage, panel: O + "/app/lumo?ktb=7" }, 0).replaced, [O + "/app/lumo?ktb=1"]);
});

test("the guard leaves pages alone", () => {
  const storage = new MemoryStorage();
  const cases = [
    { storage, href: O + "/app/lumo" },
    { storage, top: {} },
    { storage, panel: null },
    { storage, panel: 42 },
    { storage, panel: "" },
  ];
  for (const options of cases) {
    const { win, replaced } = load(options, 0);
    assert.deepEqual(replaced, []);
    assert.equal(win.__KT_SCOPE_GUARD__, true);
    assert.equal(typeof win.__ktScopeTarget, "function");
  }
  assert.equal(storage.items.size, 0);
});

test("an installed guard does not run again, and errors never escape", () => {
  const once = page({ storage: new MemoryStorage() });
  once.win.__KT_SCOPE_GUARD__ = true;
  runGuard(once.win, () => 0);
  assert.deepEqual(once.replaced, []);
  assert.equal(once.win.__ktScopeTarget, undefined);

  assert.doesNotThrow(() => load({ storage: new MemoryStorage(), replaceThrows: true }, 0));
  assert.doesNotThrow(() => load({ storage: new Error("x"), replaceThrows: true }, 0));
  const broken = page({ storage: new MemoryStorage() });
  Object.defineProperty(broken.win.document, "referrer", { get() { throw new Error("no"); } });
  broken.win.location.href = O + "/home";
  runGuard(broken.win, () => 0);
  assert.deepEqual(broken.replaced, [START]);
});
