// Reads the host's migration texts from its source, so page tests run on
// database files with exactly the schema that the program gives them.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'

// Tests run from the pages folder.
const SOURCE = resolve(process.cwd(), '../src/database/migrations.cpp')

export interface MigrationText {
  version: number
  database: 'primary' | 'cache'
  up: string
}

// Reads one run of adjacent C string literals starting at `at`.
function readLiterals(text: string, at: number): { value: string; end: number } {
  let value = ''
  let i = at
  for (;;) {
    while (/\s/.test(text[i])) i++
    if (text.startsWith('//', i)) {
      i = text.indexOf('\n', i)
      continue
    }
    if (text[i] !== '"') return { value, end: i }
    i++
    while (text[i] !== '"') {
      if (text[i] === '\\') {
        const next = text[i + 1]
        value += next === 'n' ? '\n' : next === 't' ? '\t' : next
        i += 2
      } else {
        value += text[i++]
      }
    }
    i++
  }
}

export function migrationTexts(): MigrationText[] {
  const text = readFileSync(SOURCE, 'utf8')
  const cacheStart = text.indexOf('MigrationList build_cache()')
  const out: MigrationText[] = []
  const pattern = /add\(list,\s*(\d+),/g
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    const description = readLiterals(text, match.index + match[0].length)
    const up = readLiterals(text, description.end + 1)
    out.push({
      version: Number(match[1]),
      database: match.index > cacheStart ? 'cache' : 'primary',
      up: up.value,
    })
  }
  return out.sort((a, b) => a.version - b.version)
}
