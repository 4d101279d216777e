// The C API of src/c_api/c_api.h as JavaScript. Emscripten places this file
// inside createWrap8x(), so the module's functions and memory are in scope;
// nothing here decides anything about a conversion, it only moves texts and
// bytes across.
//
// The memory grows as a conversion needs it. A call that still fails inside
// the module (it can only run out of memory, on texts far longer than any
// command line passes) leaves nothing behind: the memory and the stack are
// put back as they were before the first call, which is all the state a
// WebAssembly instance has besides its code, so that the next call works as
// on a fresh instance.

// wrap8x_outcome()'s number for a conversion that failed (c_api.h): the
// answer to one that ran out of memory.
var WRAP8X_FAILED = 3;

var wrap8xFirstMemory = null;
var wrap8xFirstStack = 0;

// Runs `call`; where it throws, puts the instance back as it was before the
// first call and returns `failed()` instead.
function wrap8xGuarded(call, failed) {
  if (!wrap8xFirstMemory) {
    wrap8xFirstMemory = HEAPU8.slice();
    wrap8xFirstStack = stackSave();
  }
  try {
    return call();
  } catch (error) {
    // Memory that grew stays, free for the allocator, which is back to the
    // state that knew nothing of it.
    HEAPU8.set(wrap8xFirstMemory);
    stackRestore(wrap8xFirstStack);
    return failed();
  }
}

function wrap8xAllocate(size) {
  var pointer = _malloc(size);
  if (!pointer) throw new Error('wrap8x: out of memory');
  return pointer;
}

// A zero-terminated UTF-8 copy of `text` in the module's memory (0 for null
// or undefined), pushed onto `allocations` to be freed.
function wrap8xCopyText(text, allocations) {
  if (text === null || text === undefined) return 0;
  text = String(text);
  var size = lengthBytesUTF8(text) + 1;
  var pointer = wrap8xAllocate(size);
  allocations.push(pointer);
  stringToUTF8(text, pointer, size);
  return pointer;
}

function wrap8xCopyBytes(bytes, allocations) {
  var pointer = wrap8xAllocate(Math.max(bytes.length, 1));
  allocations.push(pointer);
  HEAPU8.set(bytes, pointer);
  return pointer;
}

function wrap8xEnd(pointer) {
  var end = pointer;
  while (HEAPU8[end]) ++end;
  return end;
}

// A text that the C API gives as ASCII (null for a null pointer), read byte
// by byte: no UTF-8 decoding, which could take more bytes or fewer.
function wrap8xAscii(pointer) {
  if (!pointer) return null;
  var text = '';
  for (var end = wrap8xEnd(pointer); pointer < end; ++pointer) {
    text += String.fromCharCode(HEAPU8[pointer]);
  }
  return text;
}

// The file name, which holds the name's bytes as they were given.
function wrap8xUtf8(pointer) {
  return new TextDecoder().decode(HEAPU8.subarray(pointer, wrap8xEnd(pointer)));
}

// The fields of a decoded file, by wrap8x_field_name(): each as its display
// form, and under `bytes` each as a Uint8Array of its own; null unless a
// file was decoded.
function wrap8xFields(result) {
  var fields = null;
  for (var i = 0, name; (name = _wrap8x_field_name(i)); ++i) {
    var display = _wrap8x_field(result, name);
    if (!display) return null;
    fields = fields || { bytes: {} };
    var field = wrap8xAscii(name);
    var bytes = _wrap8x_field_bytes(result, name);
    fields[field] = wrap8xAscii(display);
    fields.bytes[field] =
        HEAPU8.slice(bytes, bytes + (_wrap8x_field_length(result, name) >>> 0));
  }
  return fields;
}

// The file laid out part by part (wrap8x_part_name() and its kin): each part
// as { name, label, offset, size, present, bytes, value, check }, its bytes
// a Uint8Array of its own.
function wrap8xParts(result) {
  var parts = [];
  var count = _wrap8x_part_count(result) >>> 0;
  for (var i = 0; i < count; ++i) {
    var bytes = _wrap8x_part_bytes(result, i);
    var present = _wrap8x_part_present(result, i) >>> 0;
    parts.push({
      name: wrap8xAscii(_wrap8x_part_name(result, i)),
      label: wrap8xAscii(_wrap8x_part_label(result, i)),
      offset: _wrap8x_part_offset(result, i) >>> 0,
      size: _wrap8x_part_size(result, i) >>> 0,
      present: present,
      bytes: HEAPU8.slice(bytes, bytes + present),
      value: wrap8xAscii(_wrap8x_part_value(result, i)),
      check: _wrap8x_part_check(result, i),
    });
  }
  return parts;
}

// Everything is freed once the answer is read. Nothing is where a call
// failed: putting the memory back frees it all.
function wrap8xConvert(options, input) {
  var allocations = [];
  var inputPointer = wrap8xCopyBytes(input, allocations);
  var result = _wrap8x_convert(
      wrap8xCopyText(options.name, allocations),
      wrap8xCopyText(options.type, allocations),
      wrap8xCopyText(options.mem, allocations),
      wrap8xCopyText(options.version, allocations),
      wrap8xCopyText(options.comment, allocations),
      wrap8xCopyText(options.mode, allocations),
      inputPointer, input.length);
  var output = _wrap8x_output(result);
  var answer = {
    outcome: _wrap8x_outcome(result),
    status: wrap8xAscii(_wrap8x_status(result)),
    output: HEAPU8.slice(output, output + (_wrap8x_output_length(result) >>> 0)),
    fileName: wrap8xUtf8(_wrap8x_file_name(result)),
    fields: wrap8xFields(result),
    reason: wrap8xAscii(_wrap8x_reason(result)),
    detail: wrap8xAscii(_wrap8x_detail(result)),
    // Words of the name's characters: UTF-8.
    nameWarning: wrap8xUtf8(_wrap8x_name_warning(result)),
    parts: wrap8xParts(result),
  };
  _wrap8x_free(result);
  allocations.forEach(function (pointer) { _free(pointer); });
  return answer;
}

// Nothing in the C API can say why a call ran out of memory; the reason
// stays empty, as for a conversion with nothing more to say.
function wrap8xOutOfMemory() {
  return {
    outcome: WRAP8X_FAILED,
    status: wrap8xAscii(_wrap8x_status_line(WRAP8X_FAILED)),
    output: new Uint8Array(0),
    fileName: '',
    fields: null,
    reason: '',
    detail: '',
    nameWarning: '',
    parts: [],
  };
}

// Runs `wrap8x NAME -type TYPE -mem MEM -version VERSION -comment COMMENT
// -mode MODE` on `input` (a Uint8Array): each of `options`' texts that is
// null or missing leaves that argument out. Returns { outcome, status,
// output (a Uint8Array of its own), fileName, fields, reason, detail,
// nameWarning, parts }: fields null unless a file was read or made, reason
// and detail why the conversion ended so (wrap8x_reason(), wrap8x_detail()),
// nameWarning what the stored name is to be warned of, and parts the file
// laid out (see wrap8xParts()).
Module['convert'] = function (options, input) {
  options = options || {};
  // The command line looks at no byte past the limit either.
  input = (input || new Uint8Array(0)).subarray(0, Module['readLimit']());
  return wrap8xGuarded(function () { return wrap8xConvert(options, input); },
                      wrap8xOutOfMemory);
};

// Calls a function of the C API that takes one text, the option's name say.
function wrap8xWithText(text, call) {
  return wrap8xGuarded(function () {
    var allocations = [];
    var answer = call(wrap8xCopyText(text, allocations));
    allocations.forEach(function (pointer) { _free(pointer); });
    return answer;
  }, function () { return null; });
}

// The values that "mem", "type" or "mode" accepts, in the parser's order:
// [{ word, code }].
Module['keywords'] = function (option) {
  return wrap8xWithText(option, function (optionPointer) {
    var keywords = [];
    for (var i = 0, word; (word = _wrap8x_keyword(optionPointer, i)); ++i) {
      keywords.push({ word: wrap8xAscii(word),
                      code: _wrap8x_keyword_code(optionPointer, i) });
    }
    return keywords;
  }) || [];
};

// What the command line takes for an option left out, as text.
Module['defaultValue'] = function (option) {
  return wrap8xWithText(option, function (optionPointer) {
    return wrap8xAscii(_wrap8x_default(optionPointer));
  });
};

// The version that -version TEXT stores.
Module['versionByte'] = function (text) {
  return wrap8xWithText(text, function (textPointer) {
    return _wrap8x_version_byte(textPointer);
  });
};

// The names of the fields of a decoded file, in order.
Module['fieldNames'] = function () {
  var names = [];
  for (var i = 0, name; (name = _wrap8x_field_name(i)); ++i) {
    names.push(wrap8xAscii(name));
  }
  return names;
};

// The most bytes of an input that the command line looks at.
Module['readLimit'] = function () { return _wrap8x_read_limit() >>> 0; };

// The buffers' capacity, and the largest payload a file of that size holds.
Module['bufferCapacity'] = function () {
  return _wrap8x_buffer_capacity() >>> 0;
};
Module['maxPayload'] = function () { return _wrap8x_max_payload() >>> 0; };

// How many bytes of the name and of the comment a file stores.
Module['nameSize'] = function () { return _wrap8x_name_size() >>> 0; };
Module['commentSize'] = function () { return _wrap8x_comment_size() >>> 0; };

// Whether `bytes` begin as a variable file does.
Module['isVariableFile'] = function (bytes) {
  bytes = bytes.subarray(0, Module['readLimit']());
  return wrap8xGuarded(function () {
    var allocations = [];
    var pointer = wrap8xCopyBytes(bytes, allocations);
    var answer = _wrap8x_is_variable_file(pointer, bytes.length) !== 0;
    _free(pointer);
    return answer;
  }, function () { return false; });
};
