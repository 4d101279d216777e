// The C API of src/c_api/c_api.h as JavaScript. Emscripten places this file
// inside createWrap8x(), so the module's functions and memory are in scope;
// nothing here decides anything about a conversion, it only moves texts and
// bytes across and reads the C API's JSON.
//
// The memory grows as a conversion needs it. A call that still fails inside
// the module (it can only run out of memory, on texts far longer than any
// command line passes) leaves nothing behind: the memory and the stack are
// put back as they were before the first call, which is all the state a
// WebAssembly instance has besides its code, so that the next call works as
// on a fresh instance.

var wrap8xFirstMemory = null;
var wrap8xFirstStack = 0;
var wrap8xCore = null;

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

// The C API's JSON texts are ASCII.
function wrap8xJson(pointer) {
  return JSON.parse(UTF8ToString(pointer));
}

// The core's words, lists and limits: wrap8x_describe()'s JSON, read once
// (its members are documented in c_api.h).
Module['describe'] = function () {
  if (!wrap8xCore) wrap8xCore = wrap8xJson(_wrap8x_describe());
  return wrap8xCore;
};

// Everything is freed once the answer is read. Nothing is where a call
// failed: putting the memory back frees it all.
function wrap8xConvert(options, input) {
  var allocations = [];
  var inputPointer = wrap8xAllocate(Math.max(input.length, 1));
  allocations.push(inputPointer);
  HEAPU8.set(input, inputPointer);
  var result = _wrap8x_convert(
      wrap8xCopyText(options.name, allocations),
      wrap8xCopyText(options.type, allocations),
      wrap8xCopyText(options.mem, allocations),
      wrap8xCopyText(options.version, allocations),
      wrap8xCopyText(options.comment, allocations),
      wrap8xCopyText(options.mode, allocations),
      wrap8xCopyText(options.inputName, allocations),
      inputPointer, input.length);
  var answer = wrap8xJson(_wrap8x_json(result));
  var output = _wrap8x_output(result);
  answer.output =
      HEAPU8.slice(output, output + (_wrap8x_output_length(result) >>> 0));
  _wrap8x_free(result);
  allocations.forEach(function (pointer) { _free(pointer); });
  return answer;
}

// Nothing in the C API can say why a call ran out of memory: the answer is
// the outcome "failed", with the reason "out_of_memory".
function wrap8xOutOfMemory() {
  var core = Module['describe']();
  var failed = core.outcomes.filter(function (o) {
    return o.word === 'failed';
  })[0];
  return {
    outcome: failed.number, outcome_word: failed.word, status: failed.status,
    notice: null,
    reason: 'out_of_memory',
    detail: 'The texts given are too long for the memory that this ' +
        'module may take: give shorter ones.',
    direction: '', file_name: '', output_length: 0,
    fields: null, name_warning: '', parts: [], limits: core.limits,
    output: new Uint8Array(0),
  };
}

// Runs `wrap8x NAME -type TYPE -mem MEM -version VERSION -comment COMMENT
// -mode MODE -if INPUT_NAME` on `input` (a Uint8Array): each of `options`'
// texts (name, type, mem, version, comment, mode, inputName) that is null or
// missing leaves that argument out. Returns wrap8x_json()'s object
// (c_api.h says what it holds), with the output as `output`, a Uint8Array
// of its own.
Module['convert'] = function (options, input) {
  options = options || {};
  // The command line looks at no byte past the limit either.
  input = (input || new Uint8Array(0))
      .subarray(0, Module['describe']().limits.read_limit);
  return wrap8xGuarded(function () { return wrap8xConvert(options, input); },
                      wrap8xOutOfMemory);
};

// Whether `bytes` begin as a variable file does: with the signature.
Module['isVariableFile'] = function (bytes) {
  var signature = Module['describe']().signature;
  if (bytes.length < signature.length) return false;
  for (var i = 0; i < signature.length; ++i) {
    if (bytes[i] !== signature.charCodeAt(i)) return false;
  }
  return true;
};
