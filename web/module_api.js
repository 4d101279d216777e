// The C API of src/c_api/c_api.h as JavaScript. Emscripten places this
// file inside createVar8x(), so the module's functions and memory are in
// scope; nothing here decides anything about a conversion, it only moves
// texts and bytes across.

// The fields that var8x_field() gives for a decoded file.
var VAR8X_FIELDS = ['name', 'type', 'type_word', 'version', 'archived',
                    'header_size', 'comment', 'payload_length'];

// A zero-terminated UTF-8 copy of `text` in the module's memory (0 for null
// or undefined), pushed onto `allocations` to be freed.
function var8xText(text, allocations) {
  if (text === null || text === undefined) return 0;
  var size = lengthBytesUTF8(String(text)) + 1;
  var pointer = _malloc(size);
  allocations.push(pointer);
  stringToUTF8(String(text), pointer, size);
  return pointer;
}

function var8xString(pointer) {
  return pointer ? UTF8ToString(pointer) : null;
}

// Runs `var8x NAME -type TYPE -mem MEM -version VERSION -comment COMMENT
// -mode MODE` on `input` (a Uint8Array): each of `options`' texts that is
// null or missing leaves that argument out. Returns { outcome, status,
// output (a Uint8Array of its own), fileName, fields } where fields is null
// unless a file was decoded.
Module['convert'] = function (options, input) {
  options = options || {};
  input = input || new Uint8Array(0);
  // The command line looks at no byte past the limit either; the module's
  // memory is sized for no more.
  input = input.subarray(0, _var8x_read_limit() >>> 0);
  var allocations = [];
  var result = 0;
  try {
    var inputPointer = _malloc(Math.max(input.length, 1));
    allocations.push(inputPointer);
    HEAPU8.set(input, inputPointer);
    result = _var8x_convert(
        var8xText(options.name, allocations),
        var8xText(options.type, allocations),
        var8xText(options.mem, allocations),
        var8xText(options.version, allocations),
        var8xText(options.comment, allocations),
        var8xText(options.mode, allocations),
        inputPointer, input.length);
    var outputPointer = _var8x_output(result);
    var fields = null;
    if (_var8x_field(result, var8xText('name', allocations))) {
      fields = {};
      VAR8X_FIELDS.forEach(function (field) {
        fields[field] =
            var8xString(_var8x_field(result, var8xText(field, allocations)));
      });
    }
    return {
      outcome: _var8x_outcome(result),
      status: UTF8ToString(_var8x_status(result)),
      output: HEAPU8.slice(outputPointer,
                           outputPointer + _var8x_output_length(result)),
      fileName: UTF8ToString(_var8x_file_name(result)),
      fields: fields,
    };
  } finally {
    if (result) _var8x_free(result);
    allocations.forEach(function (pointer) { _free(pointer); });
  }
};

// The values that "mem", "type" or "mode" accepts, in the parser's order:
// [{ word, code }].
Module['keywords'] = function (option) {
  var allocations = [];
  try {
    var optionPointer = var8xText(option, allocations);
    var keywords = [];
    for (var i = 0;; ++i) {
      var word = var8xString(_var8x_keyword(optionPointer, i));
      if (word === null) return keywords;
      keywords.push({ word: word, code: _var8x_keyword_code(optionPointer, i) });
    }
  } finally {
    allocations.forEach(function (pointer) { _free(pointer); });
  }
};

// What the command line takes for an option left out, as text.
Module['defaultValue'] = function (option) {
  var allocations = [];
  try {
    return var8xString(_var8x_default(var8xText(option, allocations)));
  } finally {
    allocations.forEach(function (pointer) { _free(pointer); });
  }
};

// The most bytes of an input that the command line looks at.
Module['readLimit'] = function () {
  return _var8x_read_limit() >>> 0;
};

// Whether `bytes` begin as a variable file does.
Module['isVariableFile'] = function (bytes) {
  var pointer = _malloc(Math.max(bytes.length, 1));
  try {
    HEAPU8.set(bytes, pointer);
    return _var8x_is_variable_file(pointer, bytes.length) !== 0;
  } finally {
    _free(pointer);
  }
};
