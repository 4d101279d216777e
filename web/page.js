// The page: it gathers what a user of the command line would type, hands it
// with each file's bytes to the WebAssembly module (wrap8x.js), and shows what
// comes back. Every rule (the defaults, the values each option accepts, the
// sizes, the file names, the status lines, what a file is, why a conversion
// failed and what to do then, what the file stores and where each part of it
// lies) is the C++ code's; this file only displays, suggests a name, and
// zips what it was given.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const form = byId('form');
  const fileInput = byId('file');
  const drop = byId('drop');
  const dropTitle = drop.querySelector('.drop-title');
  const dropTarget = byId('drop-target');
  const chosenText = byId('chosen');
  const singleOptions = byId('single-options');
  const batchHint = byId('batch-hint');
  const direction = byId('direction');
  const nameInput = byId('name');
  const nameSource = byId('name-source');
  const nameProblem = byId('name-problem');
  const toOptions = byId('to-options');
  const typeSelect = byId('type');
  const memSelect = byId('mem');
  const versionInput = byId('version');
  const commentInput = byId('comment');
  const resetButton = byId('reset');
  const convertButton = byId('convert');
  const installButton = byId('install');
  const resultPanel = byId('result');
  const placeholder = byId('placeholder');
  const announcer = byId('announcer');
  const notice = byId('notice');
  const wrapAnyway = byId('wrap-anyway');
  const statusText = byId('status');
  const detailText = byId('detail');
  const nameWarning = byId('name-warning');
  const downloadLine = byId('download-line');
  const download = byId('download');
  const info = byId('info');
  const command = byId('command');
  const commandLine = byId('command-line');
  const hexView = byId('hex-view');
  const hex = byId('hex');
  const batchSummary = byId('batch-summary');
  const batchStatus = byId('batch-status');
  const downloadAll = byId('download-all');
  const removeAll = byId('remove-all');
  const extractAll = byId('extract-all');
  const batch = byId('batch');
  const resultList = byId('results');

  // What the option values are called on this page. The values themselves
  // come from the module; the command line's spelling shows only in the
  // command that does the same.
  // What the page calls the keywords of -mem and -mode; a type is called
  // what the calculator calls it (describe()'s types).
  const WORDS = {
    mem: { ram: 'RAM', arc: 'Archive' },
    mode: { to: 'Make a variable file', from: 'Extract the bytes' },
  };
  // The type whose names keep their small letters: an application
  // variable's, which the link software sends as it is. A program with a
  // small letter in its name cannot be run.
  const KEEPS_CASE = 'appv';
  const succeeded = (result) => result.outcome_word === 'succeeded';
  // A name refused: the field is marked, with what is wrong with it.
  const nameRefused = (result) => result.outcome_word === 'bad_parameters' &&
      ['no_name', 'name_is_option'].includes(result.reason);
  // The options a user sets once for every file to make.
  const REMEMBERED = { type: typeSelect, mem: memSelect,
                       version: versionInput, comment: commentInput };
  const STORAGE_KEY = 'wrap8x-options';
  // The two columns of page.css, where the result stays beside the options.
  const wide = window.matchMedia('(min-width: 60rem)');

  let module = null;
  let core = null;  // the module's describe(): words, lists and limits
  // The files given, each { file: { name, size, bytes }, variableFile, mode,
  // name, edited, problem, held, result, item }: the direction and the name
  // it is converted with, whether that name was typed, why the name made
  // from its file name is empty, whether it waits for "Wrap it anyway", the
  // last result, and in a batch its entry in #results.
  let inputs = [];
  let urls = [];

  const number = (n) => n.toLocaleString('en-US');
  const bytesText = (n) => `${number(n)} ${n === 1 ? 'byte' : 'bytes'}`;

  // A file's name without its last extension.
  function baseName(fileName) {
    const dot = fileName.lastIndexOf('.');
    return dot > 0 ? fileName.slice(0, dot) : fileName;
  }

  // The name that a file gets on the calculator unless another is typed:
  // its file name without the extension, with only the letters and digits
  // that a name holds (capitals for a program, as they are for an
  // application variable), cut to the name field's size. Empty, with the
  // reason, where nothing is left or it begins with a digit.
  function calculatorName(fileName) {
    const keepCase = typeSelect.value === KEEPS_CASE;
    const base = baseName(fileName);
    const name = (keepCase ? base : base.toUpperCase())
        .replace(keepCase ? /[^A-Za-z0-9]/g : /[^A-Z0-9]/g, '')
        .slice(0, core.limits.name_size);
    if (name === '') {
      return { name, problem: `"${base}" has no letter or digit that a ` +
          'name on the calculator can hold: type a name.' };
    }
    if (/^[0-9]/.test(name)) {
      return { name: '', problem: `"${name}" begins with a digit, and a ` +
          'name on the calculator begins with a letter: type a name.' };
    }
    return { name, problem: '' };
  }

  // The name a file is converted with until one is typed: for a file to
  // make, its calculator name; for bytes to extract, the download's name.
  function suggestName(input) {
    if (input.edited) return;
    const suggested = input.mode === 'from'
        ? { name: baseName(input.file.name), problem: '' }
        : calculatorName(input.file.name);
    input.name = suggested.name;
    input.problem = suggested.problem;
  }

  // A field's text as an argument: an empty field is an argument not typed.
  const typed = (text) => (text === '' ? null : text);

  const optionOf = (word) => core.options.find((o) => o.word === word);
  const typeOf = (word) => core.types.find((type) => type.word === word);
  const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);
  // A keyword of `option` as this page shows it.
  const label = (option, word) => (option === 'type'
      ? capital(typeOf(word).name) : WORDS[option][word]) ?? word;
  // The keyword of `option` that sets `value` (describe()'s sets).
  const keywordSetting = (option, value) => {
    const { keywords, sets } = optionOf(option);
    return keywords[sets.indexOf(value)];
  };

  // Fills a select with the values the command line accepts for `option`,
  // its default first, each called as this page calls it.
  function fillSelect(select, option) {
    const { keywords, default: chosen } = optionOf(option);
    const words = [...keywords];
    words.sort((a, b) => (b === chosen) - (a === chosen));
    select.textContent = '';
    for (const word of words) {
      const element = document.createElement('option');
      element.value = word;
      element.textContent = label(option, word);
      select.appendChild(element);
    }
    select.value = chosen;
  }

  // --- The options, remembered between visits ---

  // Each option at what the command line takes when it is left out.
  function showDefaults() {
    for (const [option, element] of Object.entries(REMEMBERED)) {
      element.value = optionOf(option).default;
    }
  }

  function rememberOptions() {
    const values = {};
    for (const [option, element] of Object.entries(REMEMBERED)) {
      values[option] = element.value;
    }
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(values));
    } catch (error) {
      // Storage refused (a private window, say): nothing is kept.
    }
  }

  // The options of an earlier visit; a value that a select no longer offers
  // leaves the default.
  function restoreOptions() {
    let values = null;
    try {
      values = JSON.parse(localStorage.getItem(STORAGE_KEY));
    } catch (error) {
      return;
    }
    if (!values || typeof values !== 'object') return;
    for (const [option, element] of Object.entries(REMEMBERED)) {
      const value = values[option];
      if (typeof value !== 'string') continue;
      if (element.tagName === 'SELECT' &&
          !Array.from(element.options).some((o) => o.value === value)) {
        continue;
      }
      element.value = value;
    }
  }

  // --- Converting ---

  // The arguments for one file: its direction and name, and the options for
  // making a file, each left out where it is the command line's default (as
  // the command shown leaves it out), and all of them when extracting, which
  // they do not change.
  function optionsFor(input) {
    const options = { name: typed(input.name) };
    if (input.mode === 'from') {
      options.mode = 'from';
      return options;
    }
    for (const [option, element] of Object.entries(REMEMBERED)) {
      const value = typed(element.value);
      if (value !== null && value !== optionOf(option).default) {
        options[option] = value;
      }
    }
    return options;
  }

  // Converts one file as its options say, timed for the benchmark
  // (bench/web_module.js).
  function convertInput(input) {
    const start = performance.now();
    input.result = module.convert(
        { ...optionsFor(input), inputName: input.file.name }, input.file.bytes);
    performance.measure('wrap8x convert', { start, end: performance.now() });
    // What the file is, said before anything is done with it: a file that
    // the result holds back waits for "Wrap it anyway".
    if (input.held === null) input.held = Boolean(input.result.notice?.hold);
  }

  // The command that does what the page did with one file.
  function commandFor(input) {
    const quote = (text) => (/^[A-Za-z0-9_./:=@%+,-]+$/.test(text) ? text
        : `'${text.replace(/'/g, "'\\''")}'`);
    const options = optionsFor(input);
    const words = ['wrap8x'];
    if (options.name !== null) words.push(quote(options.name));
    words.push('-if', quote(input.file.name));
    for (const option of ['type', 'mem', 'version', 'comment', 'mode']) {
      if (option in options) words.push(`-${option}`, quote(options[option]));
    }
    return words.join(' ');
  }

  // --- What is shown ---

  const extracting = () => inputs.length === 1 && inputs[0].mode === 'from';

  // One file: its direction and name; several: each its own, beside its
  // result. The options for making a file are shown only where a file is to
  // be made.
  function showMode() {
    const several = inputs.length > 1;
    const from = extracting();
    singleOptions.hidden = several;
    batchHint.hidden = !several;
    // While a batch is shown, files chosen join it.
    dropTitle.textContent = several ? 'Add files' : 'Choose files';
    form.classList.toggle('extracting', from);
    form.classList.toggle('appvar', typeSelect.value === KEEPS_CASE);
    toOptions.hidden = from ||
        (several && inputs.every((input) => input.mode === 'from'));
    // Nothing to convert while the one file is held back: its notice says
    // what to do.
    convertButton.hidden = from || (inputs.length === 1 && inputs[0].held);
    convertButton.disabled = inputs.length === 0;
  }

  function forgetUrls() {
    urls.forEach((url) => URL.revokeObjectURL(url));
    urls = [];
  }

  function linkTo(link, fileName, bytes, text) {
    const url = URL.createObjectURL(
        new Blob([bytes], { type: 'application/octet-stream' }));
    urls.push(url);
    link.href = url;
    link.download = fileName;
    link.textContent = text;
  }

  function unlink(link) {
    link.removeAttribute('href');
    link.removeAttribute('download');
  }

  function clearResult() {
    forgetUrls();
    for (const element of [statusText, detailText, nameWarning, batchStatus]) {
      element.textContent = '';
      element.className = element === nameWarning ? 'warning' : '';
    }
    notice.hidden = true;
    downloadLine.hidden = true;
    unlink(download);
    info.hidden = true;
    command.hidden = true;
    hexView.hidden = true;
    hexView.open = false;
    hex.textContent = '';
    batchSummary.hidden = true;
    batch.hidden = true;
    resultList.textContent = '';
    unlink(downloadAll);
    placeholder.hidden = inputs.length > 0;
    nameInput.removeAttribute('aria-invalid');
    nameProblem.hidden = true;
    nameSource.hidden = true;
    convertButton.classList.remove('done');
  }

  // Says `text` through the live region #announcer: emptied first and
  // filled a moment later, so that a result the same as the last one is
  // announced again. What is shown changes at once, without it; of several
  // changes within that moment, the last is said.
  let announcement = 0;
  function announce(text) {
    const turn = ++announcement;
    announcer.textContent = '';
    setTimeout(() => {
      if (turn === announcement) announcer.textContent = text;
    }, 150);
  }

  // A heading or a phrase as a sentence of an announcement, with its stop.
  const sentence = (text) => (/[.!?:]$/.test(text) ? text : `${text}.`);
  const spoken = (...texts) => texts.filter((text) => text).join(' ');

  // What is said of the result shown: `result`, its verdict and what to do,
  // and `warning`, what is wrong with the name typed. While a field is
  // typed in, each keystroke shows its result at once, but nothing is said
  // until the typing pauses: then the new warning, or else the new result;
  // the result once the field is left. So a name typed letter by letter is
  // not spelled out in warnings.
  const TYPING_PAUSE = 1000;
  const shown = { result: '', warning: '' };
  const told = { result: '', warning: '' };
  let pause = 0;
  function tell({ result = true, warning = true } = {}) {
    clearTimeout(pause);
    const news = [];
    if (result) {
      news.push(shown.result);
      told.result = shown.result;
    }
    if (warning) {
      news.push(shown.warning);
      told.warning = shown.warning;
    }
    announce(spoken(...news));
  }
  // A result the user asked for: said whole, even where it is the same.
  const tellAll = () => tell();
  // A result changed by an edit: said where it changed.
  function tellNews() {
    clearTimeout(pause);
    if (shown.warning === '') told.warning = '';
    const result = shown.result !== told.result;
    const warning = shown.warning !== '' && shown.warning !== told.warning;
    if (result || warning) tell({ result, warning });
  }
  function tellWhenPaused() {
    clearTimeout(pause);
    pause = setTimeout(() => {
      if (shown.warning === '') told.warning = '';
      if (shown.warning !== '' && shown.warning !== told.warning) {
        tell({ result: false });
      } else if (shown.result !== told.result) {
        tell({ warning: false });
      }
    }, TYPING_PAUSE);
  }
  // What to say of `said` ({ result, warning }), as `how` asks: at once and
  // whole for a user's action, its news after an edit, or once typing
  // pauses.
  function say(said, { quiet = false, typing = false } = {}) {
    shown.result = said.result;
    shown.warning = said.warning ?? '';
    if (typing) {
      tellWhenPaused();
    } else if (quiet) {
      tellNews();
    } else {
      tellAll();
    }
  }

  // The tone of a notice: a file that is no raw binary for the calculator,
  // one ready as it is, or one that failed.
  function toneOf(result) {
    if (result.notice.hold) return 'held';
    return succeeded(result) ? 'ready' : 'failed';
  }

  // Fills a notice element (#notice, or one in a batch's entry) with what
  // the module says the file is and what to do, and offers "Wrap it anyway"
  // while the file is held back; hides it where the module says nothing.
  function showNotice(element, result, held) {
    const said = result.notice;
    element.hidden = !said;
    if (!said) return;
    element.setAttribute('data-notice', said.kind);
    element.setAttribute('data-tone', toneOf(result));
    const [title, text, next] = element.querySelectorAll('p');
    title.textContent = said.title;
    text.textContent = said.text;
    next.textContent = said.next;
    element.querySelector('button').hidden = !held;
  }

  function showFields(fields) {
    const texts = {
      name: fields.name.display,
      type: fields.type_word ? label('type', fields.type_word)
                             : `Type ${fields.type}`,
      archived: label('mem', keywordSetting('mem', fields.archived)),
      version: String(fields.version),
      comment: fields.comment.display,
      payload_length: bytesText(fields.payload_length),
    };
    info.querySelectorAll('[data-field]').forEach((element) => {
      element.textContent = texts[element.getAttribute('data-field')];
    });
    info.hidden = false;
  }

  const hexByte = (b) => b.toString(16).toUpperCase().padStart(2, '0');
  // A byte in the text beside the hex: printable ASCII as it is.
  const textOf = (b) => (b >= 0x20 && b <= 0x7e ? String.fromCharCode(b) : '.');
  // The bytes of each line of a part, and the lines shown before its
  // "Show all".
  const LINE_BYTES = 8;
  const SHOWN_LINES = 8;
  const MARKS = {
    right: '\u2713 right', wrong: '\u2717 wrong',
    fits: '\u2713 fits the file', disagrees: '\u2717 disagrees',
    cut: '\u2717 cut short', missing: '\u2717 missing',
  };

  // Writes `bytes` into a dump: lines of hex, and beside each the same
  // bytes as text.
  function fillDump(dump, bytes) {
    const hexLines = [];
    const textLines = [];
    for (let at = 0; at < bytes.length; at += LINE_BYTES) {
      const line = bytes.subarray(at, at + LINE_BYTES);
      hexLines.push(Array.from(line, hexByte).join(' '));
      textLines.push(Array.from(line, textOf).join(''));
    }
    const [hexColumn, textColumn] = dump.children;
    hexColumn.textContent = hexLines.join('\n');
    textColumn.textContent = textLines.join('\n');
  }

  // Every byte of a part into `content`: a long part's first lines, and a
  // button that shows the rest.
  function showDump(content, bytes) {
    const dump = document.createElement('div');
    dump.className = 'dump';
    dump.innerHTML =
        '<pre class="dump-hex"></pre><pre class="dump-text"></pre>';
    const shown = LINE_BYTES * SHOWN_LINES;
    fillDump(dump, bytes.subarray(0, shown));
    content.appendChild(dump);
    if (bytes.length <= shown) return;
    const all = document.createElement('button');
    all.type = 'button';
    all.className = 'quiet show-all';
    all.setAttribute('data-role', 'show-all');
    all.textContent = `Show all ${bytesText(bytes.length)}`;
    all.addEventListener('click', () => {
      fillDump(dump, bytes);
      all.remove();
      // Where the button was: the bytes it showed.
      dump.tabIndex = -1;
      dump.focus();
    });
    content.appendChild(all);
  }

  // The file laid out as the module gives it, part by part, into
  // `container`: `file` is the file whose parts they are, and the parts that
  // the notice marks (two lengths that disagree) are marked as it says. A
  // file cut short is marked where it ends, and each part it lacks after
  // that. Returns the first row marked wrong, if any.
  function showParts(container, parts, file, marked = []) {
    const table = document.createElement('table');
    table.innerHTML = '<caption class="visually-hidden">The parts of the ' +
        'variable file</caption><thead><tr><th scope="col">Offset</th>' +
        '<th scope="col">Part</th><th scope="col">Bytes and what they ' +
        'say</th></tr></thead>';
    const body = document.createElement('tbody');
    let wrongRow = null;
    let cut = false;
    for (const part of parts) {
      const row = body.insertRow();
      row.setAttribute('data-part', part.name);
      const offset = row.insertCell();
      offset.className = 'offset';
      offset.textContent =
          `${part.offset} (0x${part.offset.toString(16).toUpperCase()})`;
      const label = document.createElement('th');
      label.scope = 'row';
      label.textContent = part.label;
      row.appendChild(label);
      const mark = marked.find((m) => m.part === part.name);
      let check = { 1: 'right', 0: 'wrong' }[part.check] ?? null;
      if (mark) check = { true: 'fits', false: 'wrong' }[mark.fits] ?? 'disagrees';
      if (part.present < part.size) {
        check = cut ? 'missing' : 'cut';
        cut = true;
      }
      if (check) {
        const sign = document.createElement('span');
        sign.className = ['right', 'fits'].includes(check) ? 'right' : 'wrong';
        sign.setAttribute('data-check', check);
        sign.textContent = MARKS[check];
        label.append(' ', sign);
        if (sign.className === 'wrong') {
          row.classList.add('wrong-row');
          wrongRow = wrongRow ?? row;
        }
      }
      const content = row.insertCell();
      content.className = 'bytes';
      if (part.value) {
        const value = document.createElement('span');
        value.className = 'value';
        value.textContent = part.value;
        content.appendChild(value);
      }
      const held = file.subarray(part.offset, part.offset + part.present);
      // The marker's value is its bytes already.
      const said = held.length <= LINE_BYTES &&
          Array.from(held, hexByte).join(' ') === part.value;
      if (held.length > 0 && !said) showDump(content, held);
      if (part.present < part.size) {
        const lack = document.createElement('span');
        lack.className = 'cut';
        lack.textContent = `The file holds ${number(part.present)} of its ` +
            `${bytesText(part.size)}.`;
        content.appendChild(lack);
      }
    }
    table.appendChild(body);
    // A table to assistive technology however page.css lays it out.
    table.setAttribute('role', 'table');
    for (const [selector, role] of [['thead, tbody', 'rowgroup'],
      ['tr', 'row'], ['thead th', 'columnheader'], ['tbody th', 'rowheader'],
      ['td', 'cell']]) {
      table.querySelectorAll(selector).forEach((e) => e.setAttribute('role', role));
    }
    container.textContent = '';
    container.appendChild(table);
    return wrongRow;
  }

  // Where a failure's notice tells apart two lengths that disagree, its
  // words explain the failure: the reason's detail, which takes the side of
  // the check that failed, would be a second explanation at odds with it.
  const explainedByNotice = (result) => !succeeded(result) &&
      (result.notice?.marked?.length ?? 0) > 0;

  // What is said of a result ({ result, warning }): its verdict as a
  // sentence, then the plain explanation and what to do (a notice has them
  // in words, without the figures of the detail), and apart from them what
  // is wrong with the name.
  function spokenOf(result, held) {
    const said = result.notice;
    const verdict = said ? spoken(sentence(said.title), said.text, said.next)
                         : '';
    if (held) return { result: verdict, warning: '' };
    if (!succeeded(result)) {
      return { result: verdict || spoken(result.status, result.detail),
               warning: '' };
    }
    const ready = said && !said.hold;
    return {
      result: ready ? spoken(verdict, result.detail)
          : spoken(result.status, said ? sentence(said.title) : '',
                   result.detail),
      warning: result.name_warning,
    };
  }

  // The verdict of the one file's result, which the focus is given when
  // the result is new: the notice's title where the notice is the verdict
  // (a file held back, read, or failed), else the status line. Nothing can
  // be focused between it and the download, if there is one.
  function verdictOf(input) {
    const said = input.result.notice;
    const element = said && (input.held || !said.hold) ? byId('notice-title')
                                                        : statusText;
    element.tabIndex = -1;
    return element;
  }

  // The one file's result. Returns what to say of it, and the row of the
  // look inside to show, if any.
  function showSingle(input) {
    const result = input.result;
    const held = input.held;
    showNotice(notice, result, held);
    if (held) return { said: spokenOf(result, held), row: null };
    const ready = result.notice && !result.notice.hold && succeeded(result);
    statusText.textContent = result.status;
    statusText.className = succeeded(result) ? 'ok' : 'failed';
    detailText.textContent = explainedByNotice(result) ? '' : result.detail;
    nameWarning.textContent = result.name_warning;
    if (nameRefused(result)) {
      nameInput.setAttribute('aria-invalid', 'true');
      nameProblem.textContent = input.problem || result.detail;
      nameProblem.hidden = false;
    }
    if (succeeded(result)) {
      // A variable file already done: what it holds first, its bytes as a
      // second, smaller download.
      linkTo(download, result.file_name, result.output, ready
          ? `Extract its bytes: ${result.file_name} ` +
            `(${bytesText(result.output.length)})`
          : `Download ${result.file_name} ` +
            `(${bytesText(result.output.length)})`);
      download.classList.toggle('secondary', Boolean(ready));
      downloadLine.hidden = false;
      showFields(result.fields);
      (ready ? notice : downloadLine).after(info);
      convertButton.classList.add('done');
    }
    commandLine.textContent = commandFor(input);
    command.hidden = false;
    hexView.hidden = result.parts.length === 0;
    const wrongRow = showParts(hex, result.parts, fileOf(input),
                               result.notice?.marked);
    // A failure opens the look inside, in a box of its own below the
    // verdict, at the first part that is wrong.
    const failure = !succeeded(result) && result.parts.length > 0;
    hexView.open = failure;
    hex.classList.toggle('failure', failure);
    if (failure) {
      hex.tabIndex = 0;
      hex.setAttribute('role', 'region');
    } else {
      hex.removeAttribute('tabindex');
      hex.removeAttribute('role');
    }
    return { said: spokenOf(result, held),
             row: hexView.open ? wrongRow : null };
  }

  // The zip member names: each file's own, with " (2)" and on before its
  // extension where two files are named alike.
  function memberName(fileName, taken) {
    let name = fileName;
    for (let n = 2; taken.has(name); ++n) {
      const dot = fileName.lastIndexOf('.');
      name = dot > 0 ? `${fileName.slice(0, dot)} (${n})${fileName.slice(dot)}`
                     : `${fileName} (${n})`;
    }
    taken.add(name);
    return name;
  }

  // Which group of the batch's list an entry belongs to: failures first,
  // then the files held back, then those made.
  function rankOf(input) {
    if (input.held) return 1;
    return succeeded(input.result) ? 2 : 0;
  }

  // The variable file that a result's parts lay out: the file read, or the
  // file made.
  const fileOf = (input) => (input.result.direction === 'from'
    ? input.file.bytes : input.result.output);

  let itemCount = 0;

  // A batch's entry for one file, with its own notice, status, name (the
  // warning right under it) and look inside, and the button that removes
  // it; filled by showItem().
  function makeItem(input) {
    const item = document.createElement('li');
    item.setAttribute('data-result', '');
    const id = `item-${++itemCount}`;
    item.innerHTML =
        '<div class="result-head"><p class="result-file"></p>' +
        '<button type="button" class="quiet" data-role="remove">Remove' +
        '</button></div>' +
        '<div class="notice" data-notice hidden><p class="notice-title"></p>' +
        '<p></p><p class="notice-next"></p><button type="button" ' +
        'class="secondary" data-role="wrap-anyway">Wrap it anyway</button>' +
        '</div>' +
        '<p data-role="status"></p><p data-role="detail"></p>' +
        `<div class="field item-name"><label for="${id}"></label>` +
        `<input type="text" id="${id}" data-role="name" autocomplete="off" ` +
        `spellcheck="false" aria-describedby="${id}-problem ${id}-warning">` +
        `<p class="problem" id="${id}-problem" data-role="name-problem" ` +
        'hidden></p>' +
        `<p class="warning" id="${id}-warning" data-role="name-warning"></p>` +
        '</div>' +
        '<p class="item-download" hidden><a data-role="download"></a></p>' +
        '<details data-role="look-inside" hidden><summary></summary>' +
        '<div class="hex"></div></details>';
    item.querySelector('.result-file').textContent = input.file.name;
    const remove = item.querySelector('[data-role="remove"]');
    remove.setAttribute('aria-label', `Remove ${input.file.name}`);
    remove.addEventListener('click', () => removeInput(input));
    item.querySelector('summary').textContent =
        `Look inside ${input.file.name}`;
    const name = item.querySelector('[data-role="name"]');
    name.addEventListener('input', () => {
      input.name = name.value;
      input.edited = true;
      convertInput(input);
      refreshBatch({ typing: true });
    });
    name.addEventListener('change', tellNews);
    item.querySelector('[data-role="wrap-anyway"]').addEventListener(
        'click', () => {
          release(input);
          refreshBatch({});
          item.querySelector('[data-role="status"]').focus();
        });
    input.item = item;
    return item;
  }

  // Fills a batch's entry with its file's last result.
  function showItem(input) {
    const { item, result, held } = input;
    const part = (role) => item.querySelector(`[data-role="${role}"]`);
    showNotice(item.querySelector('.notice'), result, held);
    const status = part('status');
    status.textContent = held ? '' : result.status;
    status.className = succeeded(result) ? 'ok' : 'failed';
    status.tabIndex = -1;
    // A name refused says so at its field.
    part('detail').textContent = held || nameRefused(result) ||
        explainedByNotice(result) ? '' : result.detail;
    part('name-warning').textContent = held ? '' : result.name_warning;
    const name = part('name');
    // A name to type where it makes a file, or is what failed.
    name.closest('.item-name').hidden = held ||
        (!succeeded(result) && !nameRefused(result));
    name.previousElementSibling.textContent = input.mode === 'from'
        ? 'Name of the download' : 'Name on the calculator';
    if (name.value !== input.name) name.value = input.name;
    const problem = part('name-problem');
    problem.hidden = held || !nameRefused(result);
    problem.textContent = input.problem || result.detail;
    name.toggleAttribute('aria-invalid', !problem.hidden);
    if (!problem.hidden) name.setAttribute('aria-invalid', 'true');
    const link = part('download');
    const made = !held && succeeded(result);
    link.parentElement.hidden = !made;
    if (made) {
      // A variable file's bytes, as in a single file's result.
      linkTo(link, result.file_name, result.output,
             (result.direction === 'from' ? 'Extract its bytes: ' : '') +
             `${result.file_name} (${bytesText(result.output.length)})`);
    } else {
      unlink(link);
    }
    const inside = part('look-inside');
    inside.hidden = held || result.parts.length === 0;
    if (!inside.hidden) {
      showParts(inside.querySelector('.hex'), result.parts, fileOf(input),
                result.notice?.marked);
    }
  }

  // What "Download all" holds, in the order the files were given: what
  // goes to the calculator (each variable file that reads, as it is, and
  // each file wrapped), and in place of the variable files their extracted
  // bytes where the user asked for them. Returns the zip's members by name
  // and what they are.
  function zipMembers() {
    const members = {};
    const taken = new Set();
    const holds = { files: 0, bytes: 0 };
    for (const input of inputs) {
      if (input.held || !succeeded(input.result)) continue;
      const { direction, file_name: fileName, output } = input.result;
      if (direction === 'from' && !extractAll.checked) {
        members[memberName(input.file.name, taken)] = input.file.bytes;
        ++holds.files;
      } else {
        members[memberName(fileName, taken)] = output;
        ++holds[direction === 'from' ? 'bytes' : 'files'];
      }
    }
    return { members, holds };
  }

  // The zip's name, for what it holds.
  function zipName({ files, bytes }) {
    const what = [files ? 'calculator files' : '',
                  bytes ? 'extracted bytes' : '']
        .filter((words) => words).join(' and ');
    return `${what} (${files + bytes}).zip`;
  }

  // Several files: at the top the counts, "Download all" and the failures,
  // then the files held back and those made, in an order kept while their
  // names and options change. A new batch (`fresh`) is listed anew; files
  // `added` to it come first. Returns what to say of it.
  function showBatch({ fresh = false, added = [] }) {
    forgetUrls();
    if (fresh) {
      resultList.textContent = '';
      // A new batch: its files for the calculator, until asked otherwise.
      extractAll.checked = false;
    }
    const ordered = [...(fresh ? inputs : added)]
        .sort((a, b) => rankOf(a) - rankOf(b));
    resultList.prepend(...ordered.map(makeItem));
    const counts = { made: 0, failed: 0, held: 0 };
    let variableFiles = 0;
    for (const input of inputs) {
      showItem(input);
      if (input.held) {
        ++counts.held;
      } else if (succeeded(input.result)) {
        ++counts.made;
        if (input.result.direction === 'from') ++variableFiles;
      } else {
        ++counts.failed;
      }
    }
    const parts = [`${counts.made} made`];
    if (counts.failed) parts.push(`${counts.failed} failed`);
    if (counts.held) parts.push(`${counts.held} not wrapped`);
    batchStatus.textContent = `${inputs.length} files: ${parts.join(', ')}.`;
    batchStatus.className = counts.failed ? 'failed' : 'ok';
    byId('download-all-line').hidden = counts.made === 0;
    byId('extract-all-line').hidden = variableFiles === 0;
    if (counts.made > 0) {
      const { members, holds } = zipMembers();
      const zip = wrap8xZip.zipSync(members);
      linkTo(downloadAll, zipName(holds), zip,
             `Download all ${holds.files + holds.bytes} as one zip ` +
             `(${bytesText(zip.length)})`);
    } else {
      unlink(downloadAll);
    }
    batchSummary.hidden = false;
    batch.hidden = false;
    placeholder.hidden = true;
    // Each failure by its file's name, after the counts, with its verdict.
    return spoken(batchStatus.textContent, ...inputs
        .filter((input) => !input.held && !succeeded(input.result))
        .map((input) => `${input.file.name}: ` + sentence(
            input.result.notice?.title ?? input.result.status)));
  }

  // A file held back, wrapped all the same with the options, as the command
  // line would wrap it.
  function release(input) {
    input.held = false;
    input.mode = 'to';
    suggestName(input);
    convertInput(input);
  }

  // Shows the one file's result. `user` is a result the user asked for (a
  // file chosen, "Wrap it anyway"): it brings the result into view and the
  // focus to its verdict. `quiet` updates it without announcing it again,
  // unless what it says changed; `typing`, once the typing pauses (say()).
  function showOne({ user = false, quiet = false, typing = false } = {}) {
    const input = inputs[0];
    clearResult();
    direction.value = input.mode;
    if (nameInput.value !== input.name) nameInput.value = input.name;
    nameSource.textContent = `From the file ${input.file.name}.`;
    nameSource.hidden = input.mode === 'from';
    if (input.problem && !input.edited) {
      nameInput.setAttribute('aria-invalid', 'true');
      nameProblem.textContent = input.problem;
      nameProblem.hidden = false;
    }
    const { said, row } = showSingle(input);
    say(said, { quiet, typing });
    if (quiet || typing) return;
    if (!nameProblem.hidden) {
      // The field with its label and what is wrong with it.
      nameInput.scrollIntoView({ block: 'center' });
      nameInput.focus({ preventScroll: true });
      return;
    }
    // A failure from its verdict on, on every screen.
    if (user || row) bringIntoView(user ? verdictOf(input) : null);
    if (row) {
      // The first wrong part in the middle of the parts' box, which alone
      // scrolls.
      const box = hex.getBoundingClientRect();
      const at = row.getBoundingClientRect();
      hex.scrollTop += at.top - box.top - (box.height - at.height) / 2;
      // A window too low for the verdict and the part (at a high zoom):
      // the part.
      const shown = row.getBoundingClientRect();
      if (shown.top < 0 || shown.bottom > window.innerHeight) {
        row.scrollIntoView({ block: 'nearest' });
      }
    }
  }

  // A result that the user asked for, read from its top: on a narrow screen
  // scrolled to; on a wide one, where the result's column beside the
  // options is, scrolled to only where its top is out of sight. The focus
  // goes to `verdict`, if given, on every screen: the download is then the
  // next stop of the Tab key.
  function bringIntoView(verdict = null) {
    resultPanel.scrollTop = 0;
    const top = resultPanel.getBoundingClientRect().top;
    if (!wide.matches || top < 0 || top > window.innerHeight / 2) {
      resultPanel.scrollIntoView({ block: 'start' });
    }
    if (verdict) verdict.focus({ preventScroll: true });
  }

  // Converts every file given again, with the options as they are now, and
  // shows the results.
  function convertAll(how = {}) {
    if (!module || inputs.length === 0) return;
    for (const input of inputs) {
      suggestName(input);
      convertInput(input);
    }
    if (inputs.length === 1) {
      showOne(how);
    } else {
      refreshBatch(how);
    }
  }

  // Shows a batch's results again, where they are; says them where that was
  // asked for or their counts changed.
  function refreshBatch({ user = false, quiet = false, typing = false } = {}) {
    say({ result: showBatch({}) }, { quiet, typing });
    if (user) bringIntoView(batchVerdict());
  }

  // The counts of a batch, which the focus is given when the batch is new:
  // "Download all" comes next.
  function batchVerdict() {
    batchStatus.tabIndex = -1;
    return batchStatus;
  }

  // --- Files ---

  const sameFile = (a, b) => a.file.name === b.file.name &&
      a.file.size === b.file.size &&
      a.file.bytes.every((byte, i) => byte === b.file.bytes[i]);

  // Says which files are given: one by its name and size, several by their
  // count, their size in all and the first names.
  function showChosen() {
    if (inputs.length === 0) {
      chosenText.textContent = 'No file chosen.';
    } else if (inputs.length === 1) {
      const [{ file }] = inputs;
      chosenText.textContent = `${file.name}, ${bytesText(file.size)}.`;
    } else {
      const total = inputs.reduce((sum, input) => sum + input.file.size, 0);
      const names = inputs.map((input) => input.file.name);
      const NAMED = 3;
      chosenText.textContent = `${inputs.length} files, ` +
          `${bytesText(total)} in all: ` + (names.length > NAMED + 1
        ? `${names.slice(0, NAMED).join(', ')} and ` +
          `${names.length - NAMED} more.`
        : `${names.join(', ')}.`);
    }
  }

  // Takes a file out of a batch; the others stay as they are. The last but
  // one is shown as a single file.
  function removeInput(input) {
    const { item } = input;
    const next = item.nextElementSibling ?? item.previousElementSibling;
    inputs = inputs.filter((other) => other !== input);
    item.remove();
    showChosen();
    showMode();
    if (inputs.length === 1) {
      showOne({ user: true });
      return;
    }
    say({ result: showBatch({}) });
    next.querySelector('[data-role="remove"]').focus();
  }

  // Every file taken out: the page as before the first was given.
  function removeAllInputs() {
    inputs = [];
    clearResult();
    showChosen();
    showMode();
    drop.focus();
  }

  function choose(files) {
    if (!module || files.length === 0) return;
    // Bytes past the limit change nothing: the command line stops there too.
    const limit = core.limits.read_limit;
    Promise.all(Array.from(files, (file) =>
      file.slice(0, limit).arrayBuffer().then((buffer) => {
        const bytes = new Uint8Array(buffer);
        const variableFile = module.isVariableFile(bytes);
        return { file: { name: file.name, size: file.size, bytes },
                 variableFile, mode: variableFile ? 'from' : 'to',
                 name: '', edited: false, problem: '', held: null,
                 result: null, item: null };
      }))).then((read) => {
      // Files given while a batch is shown join it (a file given twice
      // counts once); else they are what is converted now.
      const adding = inputs.length > 1;
      const taken = adding ? read.filter(
          (input) => !inputs.some((other) => sameFile(input, other))) : read;
      for (const input of taken) {
        suggestName(input);
        convertInput(input);
      }
      inputs = adding ? [...inputs, ...taken] : taken;
      showChosen();
      showMode();
      // The result of what was chosen, at once.
      if (inputs.length === 1) {
        showOne({ user: true });
      } else {
        if (!adding) clearResult();
        say({ result: showBatch(adding ? { added: taken } : { fresh: true }) });
        bringIntoView(batchVerdict());
      }
    }, () => {
      chosenText.textContent = 'The browser could not read ' +
          (files.length === 1 ? files[0].name : 'these files') + '.';
    });
  }

  // A file comes from the chooser, which the drop area opens, or is dropped
  // anywhere on the page.
  function listenForFiles() {
    fileInput.addEventListener('change', () => {
      const files = Array.from(fileInput.files);
      // So that choosing the same file again is a change too.
      fileInput.value = '';
      choose(files);
    });
    drop.addEventListener('click', () => fileInput.click());
    removeAll.addEventListener('click', removeAllInputs);
    extractAll.addEventListener('change', () => refreshBatch({ quiet: true }));
    const carriesFiles = (event) => event.dataTransfer &&
        Array.from(event.dataTransfer.types).includes('Files');
    let depth = 0;
    window.addEventListener('dragenter', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      ++depth;
      dropTarget.hidden = false;
    });
    window.addEventListener('dragleave', () => {
      depth = Math.max(0, depth - 1);
      if (depth === 0) dropTarget.hidden = true;
    });
    // Dropped anywhere, a file is taken, not opened in place of the page.
    window.addEventListener('dragover', (event) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    });
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      depth = 0;
      dropTarget.hidden = true;
      if (event.dataTransfer && event.dataTransfer.files.length) {
        choose(event.dataTransfer.files);
      }
    });
  }

  // Every change converts again at once: no result is ever stale.
  function listenForEdits() {
    direction.addEventListener('change', () => {
      const input = inputs[0];
      if (!input) return;
      // Chosen by hand: what the file is has been said.
      input.held = false;
      input.mode = direction.value;
      suggestName(input);
      showMode();
      convertAll();
    });
    nameInput.addEventListener('input', () => {
      const input = inputs[0];
      if (!input) return;
      input.name = nameInput.value;
      input.edited = true;
      convertAll({ typing: true });
    });
    for (const element of Object.values(REMEMBERED)) {
      const typing = element.tagName === 'INPUT';
      element.addEventListener('input', () => {
        rememberOptions();
        showMode();
        convertAll({ quiet: !typing, typing });
      });
    }
    // A field left after typing: its result is said, if it is new.
    for (const element of [nameInput, versionInput, commentInput]) {
      element.addEventListener('change', tellNews);
    }
    wrapAnyway.addEventListener('click', () => {
      release(inputs[0]);
      showMode();
      showOne({ user: true });
    });
    resetButton.addEventListener('click', () => {
      try {
        localStorage.removeItem(STORAGE_KEY);
      } catch (error) {
        // Nothing was kept.
      }
      showDefaults();
      showMode();
      convertAll({ quiet: true });
    });
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      convertAll({ user: true });
    });
  }

  // The hints' limits, as the module says.
  function showLimits() {
    document.querySelectorAll('[data-limit]').forEach((element) => {
      element.textContent = element.getAttribute('data-limit') === 'name'
          ? core.limits.name_size : core.limits.comment_size;
    });
  }

  // Over http(s), the service worker that keeps the page for offline use,
  // and the manifest that makes it installable. From file:// the page needs
  // neither, and a browser refuses both.
  function offerOffline() {
    if (!/^https?:$/.test(location.protocol)) return;
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(() => {
        // Without a worker the page works as from file://.
      });
    }
  }

  // The install button, only where the browser offers to install the page.
  let installPrompt = null;
  window.addEventListener('beforeinstallprompt', (event) => {
    event.preventDefault();
    installPrompt = event;
    installButton.hidden = false;
  });
  window.addEventListener('appinstalled', () => {
    installPrompt = null;
    installButton.hidden = true;
  });
  installButton.addEventListener('click', () => {
    if (!installPrompt) return;
    const offered = installPrompt;
    installPrompt = null;
    installButton.hidden = true;
    offered.prompt();
  });

  // The first conversions compile what they run: done here, during the
  // load, for the largest file both ways, so that a user's first one is as
  // quick as any other.
  function warmUp() {
    const made = module.convert(
        { name: 'A' }, new Uint8Array(core.limits.max_payload));
    module.convert({ name: 'A', mode: 'from' }, made.output);
  }

  function start(loaded) {
    module = loaded;
    core = module.describe();
    warmUp();
    showLimits();
    fillSelect(direction, 'mode');
    fillSelect(typeSelect, 'type');
    fillSelect(memSelect, 'mem');
    showDefaults();
    restoreOptions();
    showMode();
    listenForFiles();
    listenForEdits();
    offerOffline();
    document.body.setAttribute('data-ready', 'true');
    performance.mark('wrap8x ready');
    if (droppedEarly) choose(droppedEarly);
  }

  // Files dropped while the module starts are not opened in place of the
  // page: they are kept, and taken once it is ready.
  let droppedEarly = null;
  const keepEarly = (event) => {
    if (module) return;
    event.preventDefault();
    if (event.type === 'drop' && event.dataTransfer?.files.length) {
      droppedEarly = event.dataTransfer.files;
    }
  };
  window.addEventListener('dragover', keepEarly);
  window.addEventListener('drop', keepEarly);

  createWrap8x().then(start, (error) => {
    statusText.textContent = sentence('The page could not start its ' +
        `WebAssembly module: ${error}`);
    statusText.className = 'failed';
    placeholder.hidden = true;
  });
})();
