'use strict';
// Money is kept as whole paise (hundredths of a rupee) so that sums stay exact.

// Reads a rupee amount written as decimal text ("150", "150.5", "150.25") or a number.
// Returns the amount in paise, or null when the text is not a plain non-negative amount.
function parseRupees(value) {
  const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : '';
  const match = /^(\d{1,9})(?:\.(\d{1,2}))?$/.exec(text);
  if (!match) return null;
  const fraction = (match[2] || '').padEnd(2, '0');
  return Number(match[1]) * 100 + Number(fraction);
}

// The rupee figure sent on the wire: a JSON number in its shortest decimal form (150, 150.5).
function rupees(paise) {
  return paise / 100;
}

module.exports = { parseRupees, rupees };
