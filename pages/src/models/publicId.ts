// Public ids of aliases and shortcuts: a prefix and 21 characters, each from
// the low 6 bits of one byte of the platform's secure random source.
import { customAlphabet } from 'nanoid'

export const PUBLIC_ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-'
export const PUBLIC_ID_LENGTH = 21

export const randomId: () => string = customAlphabet(PUBLIC_ID_ALPHABET, PUBLIC_ID_LENGTH)

// The source's public id when it is a non-empty text, else a fresh one.
export function publicIdFor(prefix: string, source: unknown): string {
  return typeof source === 'string' && source !== '' ? source : `${prefix}${randomId()}`
}
