// The page API: runs at document start in the top frame. Everything the bridge needs is
// captured before page code runs, so a page that later replaces fetch, JSON, Promise or the
// prototypes' members cannot see the key; the key itself lives only in this closure and in
// request objects that page code cannot reach. The native side fills the placeholders (whole
// JSON string literals) for each run.
(function () {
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
  var getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  var getPrototypeOf = Object.getPrototypeOf;
  var responseText = Response.prototype.text;
  var okGetter = getOwnPropertyDescriptor(Response.prototype, 'ok').get;
  var encode = encodeURIComponent;
  var toStr = String;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var isView = ArrayBuffer.isView;
  var Uint8ArrayCtor = Uint8Array;
  var keysOf = Object.keys;
  var toWellFormed = String.prototype.toWellFormed;
  var indexOf = String.prototype.indexOf;

  function getter(proto, name) { return getOwnPropertyDescriptor(proto, name).get; }
  // Brand checks and view parts through the built-in getters: a page's own Symbol.hasInstance
  // or prototype getters cannot make something else pass for bytes.
  var bufferLength = getter(ArrayBuffer.prototype, 'byteLength');
  var typedArrayProto = getPrototypeOf(Uint8Array.prototype);
  var typedTag = getter(typedArrayProto, Symbol.toStringTag);
  var typedParts = [getter(typedArrayProto, 'buffer'), getter(typedArrayProto, 'byteOffset'),
                    getter(typedArrayProto, 'byteLength')];
  var dataViewParts = [getter(DataView.prototype, 'buffer'), getter(DataView.prototype, 'byteOffset'),
                       getter(DataView.prototype, 'byteLength')];

  function isArrayBuffer(value) {
    try {
      apply(bufferLength, value, []);
      return true;
    } catch (e) {
      return false;
    }
  }

  // The bytes a typed array or DataView shows, as a Uint8Array over the same memory.
  function viewBytes(view) {
    var parts = apply(typedTag, view, []) === undefined ? dataViewParts : typedParts;
    return new Uint8ArrayCtor(apply(parts[0], view, []), apply(parts[1], view, []), apply(parts[2], view, []));
  }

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

  // The request's body and content type: raw bytes for an ArrayBuffer or a view, else JSON
  // text. Nothing else is ever sent, so the native side can refuse every other body unread.
  function requestBody(args) {
    if (args === undefined || args === null) return {body: '{}', type: 'application/json'};
    if (isArrayBuffer(args)) return {body: args, type: 'application/octet-stream'};
    if (isView(args)) return {body: viewBytes(args), type: 'application/octet-stream'};
    return {body: stringifyArgs(args), type: 'application/json'};
  }

  // fetch looks up every request member it knows, and the headers' Symbol.iterator, by plain
  // property reads: objects without a prototype give page code nothing to hook on the way.
  function requestInit(body, type) {
    var headers = create(null);
    headers['Content-Type'] = type;
    headers[KEY_HEADER] = KEY;
    var init = create(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = body;
    return init;
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      var request;
      try {
        request = requestBody(args);
      } catch (e) {
        reject(toStr(e));
        return;
      }
      var sent = apply(fetchFn, window, [BASE + encode(toStr(cmd)), requestInit(request.body, request.type)]);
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
