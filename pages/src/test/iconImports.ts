// A plugin for the page tests only: an import of named icons from the icon
// package becomes one import per icon module. The package's index pulls in
// all of its several thousand icon modules, which every test file would
// otherwise load anew; the build leaves the index to tree-shaking.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import type { Plugin } from 'vite'

const PACKAGE = '@tabler/icons-vue'

// Export name -> the icon module that defines it, read from the index.
function iconModules(): Map<string, string> {
  const require = createRequire(import.meta.url)
  const index = join(dirname(require.resolve(`${PACKAGE}/package.json`)), 'dist', 'esm', 'tabler-icons-vue.mjs')
  const modules = new Map<string, string>()
  const line = /^export \{ ([^}]+) \} from '\.\/(icons\/[^']+\.mjs)';$/gm
  for (const match of readFileSync(index, 'utf8').matchAll(line)) {
    for (const name of match[1].split(',').map((part) => part.trim().replace(/^default as /, ''))) {
      modules.set(name, `${PACKAGE}/dist/esm/${match[2]}`)
    }
  }
  return modules
}

export function iconImports(): Plugin {
  let modules: Map<string, string> | null = null
  const statement = new RegExp(`import\\s*\\{([^}]*)\\}\\s*from\\s*['"]${PACKAGE.replace('/', '\\/')}['"]`, 'g')
  return {
    name: 'vormix-test-icon-imports',
    transform(code, id) {
      if (id.includes('node_modules') || !code.includes(PACKAGE)) return null
      modules ??= iconModules()
      const known = modules
      return code.replace(statement, (whole, names: string) => {
        const pairs = names.split(',').map((n) => n.trim()).filter(Boolean).map((n) => n.split(/\s+as\s+/))
        if (pairs.some(([name]) => !known.has(name))) return whole
        return pairs.map(([name, local]) => `import ${local ?? name} from '${known.get(name)}'`).join(';')
      })
    },
  }
}
