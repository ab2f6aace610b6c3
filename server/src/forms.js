'use strict';
// Reading form posts: URL-encoded text fields, or multipart with PNG file fields. Files are
// streamed to a temporary file with a size limit, so that unfinished uploads hold no memory;
// every body must arrive within a deadline on the server's clock.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const busboy = require('busboy');
const { PNG } = require('pngjs');

const MAX_TEXT_BODY = 64 * 1024;
const MAX_FILE_BYTES = 2 * 1024 * 1024;
const MAX_FILES = 2;
const MAX_FIELDS = 64;
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const PNG_END = Buffer.from([0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82]);
// The client scales pictures to at most 1024 pixels a side; a little more is allowed, and no
// more pixels than a decoded picture of 16 MB.
const MAX_PICTURE_SIDE = 4096;
const MAX_PICTURE_PIXELS = 2048 * 2048;

class FormError extends Error {
  constructor(message, httpStatus = 400) {
    super(message);
    this.httpStatus = httpStatus;
  }
}

const realClock = { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (handle) => clearTimeout(handle) };

// Calls `onTimeout` when the body has not ended within `ms`; returns the function that stops it.
function bodyDeadline(req, clock, ms, reject) {
  const handle = clock.setTimeout(() => {
    reject(new FormError('The request took too long', 408));
    req.destroy();
  }, ms);
  return () => clock.clearTimeout(handle);
}

// A body over the limit is read to its end and refused, so that the client still gets the
// reply; one far over it is cut off.
function readText(req, { clock, deadlineMs }) {
  return new Promise((resolve, reject) => {
    const stop = bodyDeadline(req, clock, deadlineMs, reject);
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_FILE_BYTES) {
        stop();
        reject(new FormError('Request too large', 413));
        req.destroy();
      } else if (size <= MAX_TEXT_BODY) {
        chunks.push(chunk);
      }
    });
    req.on('end', () => {
      stop();
      if (size > MAX_TEXT_BODY) reject(new FormError('Request too large', 413));
      else resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', (error) => {
      stop();
      reject(error);
    });
  });
}

function temporaryFile(dir) {
  return path.join(dir, `tolvani-upload-${crypto.randomBytes(8).toString('hex')}`);
}

// Writes one file part to disk; resolves to its bytes once the part ended within the limit.
// `writers` collects the open file, so that a form given up midway can close it.
function saveFilePart(stream, file, writers, onLimit) {
  return new Promise((resolve, reject) => {
    const out = fs.createWriteStream(file, { flags: 'wx', mode: 0o600 });
    writers.push({ stream, out });
    let limited = false;
    stream.on('limit', () => {
      limited = true;
      onLimit();
      stream.resume();
    });
    stream.pipe(out);
    out.on('error', reject);
    out.on('finish', () => {
      if (limited) return resolve(null);
      return fs.promises.readFile(file).then(resolve, reject);
    });
  });
}

function readMultipart(req, { clock, deadlineMs, uploadDir }) {
  return new Promise((resolve, reject) => {
    let parser;
    try {
      parser = busboy({ headers: req.headers, limits: { fileSize: MAX_FILE_BYTES, files: MAX_FILES, fields: MAX_FIELDS, fieldSize: MAX_TEXT_BODY } });
    } catch (error) {
      reject(new FormError('Malformed form'));
      return;
    }
    const fields = Object.create(null);
    const files = Object.create(null);
    const temporary = [];
    const writers = [];
    const parts = [];
    let failure = null;
    let settled = false;
    const cleanUp = () => {
      for (const { stream, out } of writers) {
        stream.unpipe(out);
        stream.resume();
        out.destroy();
      }
      for (const file of temporary) fs.promises.rm(file, { force: true }).catch(() => {});
    };
    const finish = (error, value) => {
      if (settled) return;
      settled = true;
      stop();
      cleanUp();
      if (error) reject(error);
      else resolve(value);
    };
    const stop = bodyDeadline(req, clock, deadlineMs, (error) => finish(error));
    parser.on('field', (name, value) => {
      fields[name] = value;
    });
    parser.on('file', (name, stream) => {
      const file = temporaryFile(uploadDir);
      temporary.push(file);
      const part = saveFilePart(stream, file, writers, () => {
        failure = new FormError(`Image size should be less then ${MAX_FILE_BYTES / (1024 * 1024)} MB.`, 413);
      }).then((bytes) => {
        if (bytes) files[name] = bytes;
      });
      // A part of a form given up midway may still fail; the form's answer is already given.
      part.catch(() => {});
      parts.push(part);
    });
    parser.on('error', () => {
      finish(new FormError('Malformed form'));
      req.unpipe(parser);
      req.resume();
    });
    parser.on('close', () => {
      Promise.all(parts).then(() => finish(failure, { fields, files }), () => finish(new FormError('The upload could not be stored', 500)));
    });
    // A body far past what the files and fields may hold is cut off rather than read to its end.
    let received = 0;
    req.on('data', (chunk) => {
      received += chunk.length;
      if (received > MAX_FILES * MAX_FILE_BYTES + 2 * MAX_TEXT_BODY) {
        finish(new FormError('Request too large', 413));
        req.destroy();
      }
    });
    req.on('error', (error) => finish(error));
    req.on('aborted', () => finish(new FormError('The upload was cut off')));
    req.pipe(parser);
  });
}

// Returns { fields, files }; text fields are strings, files are Buffers by field name. Both are
// objects without a prototype, so that no field name reaches an inherited property.
// options: clock, deadlineMs, uploadDir
async function readForm(req, options = {}) {
  const settings = { clock: realClock, deadlineMs: 60 * 1000, uploadDir: os.tmpdir(), ...options };
  const type = String(req.headers['content-type'] || '').toLowerCase();
  if (type.startsWith('multipart/form-data')) return readMultipart(req, settings);
  const body = await readText(req, settings);
  const fields = Object.create(null);
  for (const [name, value] of new URLSearchParams(body)) fields[name] = value;
  return { fields, files: Object.create(null) };
}

function isPng(bytes) {
  return Buffer.isBuffer(bytes) && bytes.length > PNG_SIGNATURE.length && bytes.subarray(0, 8).equals(PNG_SIGNATURE);
}

// Decodes the whole picture, CRCs included. Resolves to { width, height } for a sound PNG that
// ends at its end chunk, or null for anything else: a PNG signature in front of other content is
// not a picture. The size is read from the header first, so that a small file cannot make the
// decoder allocate a huge image.
function decodePng(bytes) {
  if (!isPng(bytes) || bytes.length < 33 || bytes.toString('latin1', 12, 16) !== 'IHDR') return Promise.resolve(null);
  if (!bytes.subarray(bytes.length - PNG_END.length).equals(PNG_END)) return Promise.resolve(null);
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  if (width < 1 || height < 1 || width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE || width * height > MAX_PICTURE_PIXELS) {
    return Promise.resolve(null);
  }
  return new Promise((resolve) => {
    try {
      new PNG({ checkCRC: true }).parse(bytes, (error, png) => resolve(error || !png ? null : { width: png.width, height: png.height }));
    } catch {
      resolve(null);
    }
  });
}

module.exports = { readForm, isPng, decodePng, FormError, MAX_FILE_BYTES };
