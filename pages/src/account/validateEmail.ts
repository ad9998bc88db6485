// The e-mail rule of the sign-in and sign-up forms: a local part, "@" and a
// domain, the whole text and nothing else.
//
// Local part: runs of characters other than white space and < > ( ) [ ] \ . , ; : @ "
// joined by single full stops, or a quoted text of at least one character
// without a line break.
// Domain: a bracketed literal of four groups of one to three decimal digits,
// or ASCII labels of letters, digits and hyphens, each followed by a full
// stop, and a last label of at least two ASCII letters.
const RUN = '[^\\s<>()\\[\\]\\\\.,;:@"]+'
const LOCAL_PART = `(?:${RUN}(?:\\.${RUN})*|"[^\\n\\r\\u2028\\u2029]+")`
const ADDRESS_LITERAL = '\\[[0-9]{1,3}(?:\\.[0-9]{1,3}){3}\\]'
const HOST_NAME = '(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,}'
const EMAIL = new RegExp(`^${LOCAL_PART}@(?:${ADDRESS_LITERAL}|${HOST_NAME})$`)

export function validateEmail(email: string): boolean {
  return typeof email === 'string' && EMAIL.test(email)
}
