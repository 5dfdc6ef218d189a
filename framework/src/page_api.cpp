#include <string>
#include <string_view>

#include "core.hpp"
#include "framework/context.hpp"
#include "framework/schemes.hpp"

namespace fw {

namespace {

// Runs at document start in the top frame. Everything the bridge needs is captured before page
// code runs, so a page that later replaces fetch, JSON or Promise cannot see the key; the key
// itself lives only in this closure. Placeholders are whole JSON string literals.
constexpr std::string_view PAGE_API = R"JS((function () {
  'use strict';
  var NAME = "@@FW_GLOBAL@@";
  var BASE = "@@FW_SCHEME@@" + '://localhost/';
  var KEY = "@@FW_KEY@@";
  var KEY_HEADER = "@@FW_KEY_HEADER@@";
  if (Object.prototype.hasOwnProperty.call(window, NAME)) return;

  var apply = Reflect.apply;
  var fetchFn = window.fetch;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseCtor = Promise;
  var then = Promise.prototype.then;
  var responseText = Response.prototype.text;
  var okGetter = Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get;
  var encode = encodeURIComponent;
  var toStr = String;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var isView = ArrayBuffer.isView;
  var ArrayBufferCtor = ArrayBuffer;
  var Uint8ArrayCtor = Uint8Array;
  var keysOf = Object.keys;
  var toWellFormed = String.prototype.toWellFormed;
  var indexOf = String.prototype.indexOf;
  // A lone surrogate has no UTF-8 form: it becomes U+FFFD on its way out, as in any text the
  // engine encodes, instead of making the whole call unreadable.
  function wellFormed(key, value) {
    return typeof value === 'string' ? apply(toWellFormed, value, []) : value;
  }
  function stringifyArgs(args) {
    var text = stringify(args);
    // Only lone surrogates come out escaped as \udXXX; a replacer would slow every call down.
    if (toWellFormed && text !== undefined && apply(indexOf, text, ['\\ud']) >= 0) text = stringify(args, wellFormed);
    return text;
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      var body, type;
      if (args === undefined || args === null) {
        body = '{}';
        type = 'application/json';
      } else if (args instanceof ArrayBufferCtor) {
        body = args;
        type = 'application/octet-stream';
      } else if (isView(args)) {
        body = new Uint8ArrayCtor(args.buffer, args.byteOffset, args.byteLength);
        type = 'application/octet-stream';
      } else {
        try {
          body = stringifyArgs(args);
        } catch (e) {
          reject(toStr(e));
          return;
        }
        type = 'application/json';
      }
      // Literal properties are defined, not assigned: a setter on Object.prototype never sees the key.
      var headers = {'Content-Type': type, [KEY_HEADER]: KEY};
      var sent = apply(fetchFn, window, [BASE + encode(toStr(cmd)), {method: 'POST', headers: headers, body: body}]);
      apply(then, sent, [function (response) {
        var ok = apply(okGetter, response, []);
        apply(then, apply(responseText, response, []), [function (text) {
          if (!ok) { reject(text); return; }
          var value;
          try {
            value = text.length ? parse(text) : null;
          } catch (e) {
            reject(toStr(e));
            return;
          }
          resolve(value);
        }, function (e) { reject(toStr(e)); }]);
      }, function (e) { reject(toStr(e)); }]);
    });
  }

  // Listener id -> {event, handler}; filled only once the native side admitted the listener.
  var listeners = create(null);

  function listen(event, handler) {
    if (typeof handler !== 'function') return PromiseCtor.reject('listen: the handler must be a function');
    return apply(then, invoke('plugin:event|listen', {event: event}), [function (id) {
      listeners[id] = {event: toStr(event), handler: handler};
      return id;
    }]);
  }

  function unlisten(event, id) {
    delete listeners[id];
    return invoke('plugin:event|unlisten', {event: event, id: id});
  }

  // Called by the native side with an event name and its payload.
  function dispatch(event, payload) {
    var ids = keysOf(listeners);
    for (var i = 0; i < ids.length; i++) {
      var entry = listeners[ids[i]];
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({event: event, id: +ids[i], payload: payload});
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    }
  }

  var core = freeze({invoke: invoke});
  var events = {listen: listen, unlisten: unlisten};
  defineProperty(events, '_dispatch', {value: dispatch});
  var api = freeze({core: core, event: freeze(events)});
  defineProperty(window, NAME, {value: api, writable: false, enumerable: false, configurable: false});
})();
)JS";

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// A JSON string literal without its quotes: safe inside a JS string literal.
std::string js_string_body(std::string_view text) {
    std::string quoted = dump_json(Json(std::string(text)));
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string_view page_api_script() { return PAGE_API; }

std::string_view framework_version() { return "1.0.0"; }

std::string fill_page_api_script(std::string_view script, std::string_view global, std::string_view key) {
    std::string text(script);
    replace_all(text, "@@FW_GLOBAL@@", js_string_body(global));
    replace_all(text, "@@FW_SCHEME@@", js_string_body(BRIDGE_SCHEME));
    replace_all(text, "@@FW_KEY_HEADER@@", js_string_body(INVOKE_KEY_HEADER));
    replace_all(text, "@@FW_KEY@@", js_string_body(key));
    return text;
}

}  // namespace fw
