"use strict";
// The embedded script as a page runs it: one text, no module system, both parts installing.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { dir, domain } = require("./load.js");

const source = fs.readFileSync(path.join(dir, "page_script.js"), "utf8");
const O = "https://app." + domain;

function browserWindow(href) {
  const listeners = [];
  const replaced = [];
  const storage = new Map();
  const win = {
    URL, Promise, JSON, Date,
    origin: new URL(href).origin,
    location: { href, origin: new URL(href).origin, replace: (u) => replaced.push(u) },
    document: { referrer: "" },
    sessionStorage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, v) },
    addEventListener: (type, fn) => listeners.push(type),
    __KT_PANEL_URL: O + "/app/lumo?standalone=1&sv=1.0.0.13",
  };
  win.window = win;
  win.self = win;
  win.top = win;
  return { win, listeners, replaced };
}

test("both parts install in a page and only once", () => {
  const { win, listeners, replaced } = browserWindow(O + "/");
  const context = vm.createContext(win);
  vm.runInContext(source, context);
  assert.equal(win.__KELTO_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(win.__KELTO_DESKTOP__, true);
  assert.equal(win.__KT_SCOPE_GUARD__, true);
  assert.equal(typeof win.__ktScopeTarget, "function");
  assert.deepEqual(listeners, ["message"]);
  assert.deepEqual(replaced, [O + "/app/lumo?standalone=1&sv=1.0.0.13"]);
  vm.runInContext(source, context);
  assert.deepEqual(listeners, ["message"]);
  assert.equal(replaced.length, 1);
});

test("the service domain is filled in", () => {
  assert.ok(!source.includes("@KELTO_"));
  assert.ok(source.includes(JSON.stringify(domain)));
});
