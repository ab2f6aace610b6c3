'use strict';
// Reading form posts: URL-encoded text fields, or multipart with PNG file fields.
const busboy = require('busboy');

const MAX_TEXT_BODY = 64 * 1024;
const MAX_FILE_BYTES = 5 * 1024 * 1024;
const MAX_FIELDS = 64;
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

class FormError extends Error {
  constructor(message, httpStatus = 400) {
    super(message);
    this.httpStatus = httpStatus;
  }
}

// A body over the limit is read to its end and refused, so that the client still gets the
// reply; one far over it is cut off.
function readText(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_FILE_BYTES) {
        reject(new FormError('Request too large', 413));
        req.destroy();
      } else if (size <= MAX_TEXT_BODY) {
        chunks.push(chunk);
      }
    });
    req.on('end', () => {
      if (size > MAX_TEXT_BODY) reject(new FormError('Request too large', 413));
      else resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', reject);
  });
}

function readMultipart(req) {
  return new Promise((resolve, reject) => {
    let parser;
    try {
      parser = busboy({ headers: req.headers, limits: { fileSize: MAX_FILE_BYTES, files: 4, fields: MAX_FIELDS, fieldSize: MAX_TEXT_BODY } });
    } catch (error) {
      reject(new FormError('Malformed form'));
      return;
    }
    const fields = {};
    const files = {};
    let failure = null;
    parser.on('field', (name, value) => {
      fields[name] = value;
    });
    parser.on('file', (name, stream) => {
      const chunks = [];
      stream.on('data', (chunk) => chunks.push(chunk));
      stream.on('limit', () => {
        failure = new FormError('Image size should be less then 5 MB.', 413);
      });
      stream.on('end', () => {
        files[name] = Buffer.concat(chunks);
      });
    });
    parser.on('error', () => reject(new FormError('Malformed form')));
    parser.on('close', () => (failure ? reject(failure) : resolve({ fields, files })));
    req.pipe(parser);
  });
}

// Returns { fields, files }; text fields are strings, files are Buffers by field name.
async function readForm(req) {
  const type = String(req.headers['content-type'] || '').toLowerCase();
  if (type.startsWith('multipart/form-data')) return readMultipart(req);
  const body = await readText(req);
  const fields = {};
  for (const [name, value] of new URLSearchParams(body)) fields[name] = value;
  return { fields, files: {} };
}

function isPng(bytes) {
  return Buffer.isBuffer(bytes) && bytes.length > PNG_SIGNATURE.length && bytes.subarray(0, 8).equals(PNG_SIGNATURE);
}

module.exports = { readForm, isPng, FormError };
