// Public ids of aliases and shortcuts: a prefix and 21 characters, each from
// the low 6 bits of one byte of the platform's secure random source.

const DIGITS = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-'
export const PUBLIC_ID_LENGTH = 21

// One character for each byte: its low 6 bits as 0-9, a-z, A-Z, "_", "-".
export function idFromBytes(bytes: Uint8Array): string {
  let id = ''
  for (const byte of bytes) id += DIGITS[byte & 63]
  return id
}

export function randomId(): string {
  return idFromBytes(crypto.getRandomValues(new Uint8Array(PUBLIC_ID_LENGTH)))
}

// The source's public id when it is a non-empty text, else a fresh one.
export function publicIdFor(prefix: string, source: unknown): string {
  return typeof source === 'string' && source !== '' ? source : `${prefix}${randomId()}`
}
