// Loads the page script's parts from the build (KELTO_PAGE_SCRIPT_DIR).
"use strict";
const path = require("node:path");

const dir = process.env.KELTO_PAGE_SCRIPT_DIR;
if (!dir) throw new Error("KELTO_PAGE_SCRIPT_DIR is not set");

module.exports = {
  dir,
  domain: process.env.KELTO_SERVICE_DOMAIN || "kelto.tv",
  part: (name) => require(path.join(dir, name)),
};
