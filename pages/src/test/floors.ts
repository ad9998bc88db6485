// The order of the folders of src/, lowest floor first. A module imports its
// own folder or a lower floor, never a higher one; so each floor can be read,
// changed and tested knowing only the floors below it. Tests and the test
// helpers in test/ stand outside the order and may import any floor.
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, normalize, relative } from 'node:path'

export const FLOORS: readonly string[] = [
  'assets', // images the views show
  'lib', // pure helpers: key decoding, small utilities
  'api', // the pages' one binding of the host
  'windows', // names of the window events, the main window's redirect
  'database', // the SQL of the pages' tables
  'state', // the signed-in user and the record lists every floor reads
  'models', // the records and their facade
  'commands', // a command line parsed into app, action and parameters
  'suggestions', // the palette's rows
  'stores', // the palette's stores: input, rows, the last reply
  'router', // the two routers (their views load lazily, on navigation)
  'actions', // commands run as authenticated HTTP requests
  'extensions', // what answers the palette's input
  'shortcuts', // global shortcuts: recording, registration
  'account', // sign-in, sign-out, the user's bundle
  'app', // glue: input tied to extensions, stores kept in step across windows, updates
  'paletteLogic', // the palette views' logic lifted out of their components
  'components', // view parts
  'views', // one per route
  '', // the entry: startup and the two root components
]

export interface Violation {
  file: string
  imports: string
  reason: string
}

// The folder of a path under src/; '' for a file at the root.
const folderOf = (path: string) => (path.includes('/') ? path.slice(0, path.indexOf('/')) : '')

const isTest = (path: string) => folderOf(path) === 'test' || /\.test\.ts$/.test(path)

// Every import of our own modules in `text`, as paths under src/: static
// imports and re-exports (type-only ones too), and `import()` calls.
export function importsOf(file: string, text: string): { target: string; lazy: boolean }[] {
  const found: { target: string; lazy: boolean }[] = []
  const pattern = /(?:\bfrom\s*|^\s*import\s*|(\bimport\s*\(\s*))(['"])(@\/[^'"]+|\.\.?\/[^'"]+)\2/gm
  for (const match of text.matchAll(pattern)) {
    const specifier = match[3]
    const target = specifier.startsWith('@/') ? specifier.slice(2) : normalize(join(dirname(file), specifier))
    found.push({ target, lazy: match[1] !== undefined })
  }
  return found
}

// The imports in `files` (path under src/ → text) that go up a floor, and
// the folders that have no floor.
export function floorViolations(files: Map<string, string>, floors: readonly string[] = FLOORS): Violation[] {
  const violations: Violation[] = []
  for (const [file, text] of files) {
    if (isTest(file)) continue
    const own = floors.indexOf(folderOf(file))
    if (own < 0) {
      violations.push({ file, imports: '', reason: `folder "${folderOf(file)}" has no floor` })
      continue
    }
    for (const { target, lazy } of importsOf(file, text)) {
      // '@/actions' names the folder's index.
      const folder = floors.includes(target) ? target : folderOf(target)
      const floor = floors.indexOf(folder)
      // A route's view is loaded on navigation, when every module is there.
      if (lazy && folderOf(file) === 'router' && folder === 'views') continue
      if (floor > own) violations.push({ file, imports: target, reason: `imports the higher floor "${folder || 'entry'}"` })
    }
  }
  return violations
}

// The modules of a source folder: path under it → text.
export function readModules(root: string): Map<string, string> {
  const files = new Map<string, string>()
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name)
      if (entry.isDirectory()) walk(path)
      else if (/\.(ts|vue)$/.test(entry.name)) files.set(relative(root, path), readFileSync(path, 'utf8'))
    }
  }
  walk(root)
  return files
}
