// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { resolve } from 'node:path'
import { FLOORS, floorViolations, readModules } from '@/test/floors'

const modules = (files: Record<string, string>) => new Map(Object.entries(files))

describe('the order of the folders', () => {
  it('holds for every module of src/', () => {
    expect(floorViolations(readModules(resolve(__dirname)))).toEqual([])
  })

  it('lists each folder once', () => {
    expect(new Set(FLOORS).size).toBe(FLOORS.length)
  })

  it.each([
    ['a static import', "import { $palette } from '@/stores/palette'"],
    ['a type-only import', "import type { Command } from '@/commands/Command'"],
    ['a re-export', "export { invoke } from '@/actions/invoke'"],
    ["a folder's index", "import { invoke } from '@/actions'"],
    ['the entry', "import { startPage } from '@/startup'"],
    ['a relative import', "import { x } from '../extensions/registry'"],
    ['a side-effect import', "import '@/app/reactions'"],
    ['an import() outside the router', "const later = () => import('@/views/SplashIndex.vue')"],
  ])('catches %s of a higher floor', (_, line) => {
    const found = floorViolations(modules({ 'models/Thing.ts': line }))
    expect(found).toHaveLength(1)
    expect(found[0].file).toBe('models/Thing.ts')
  })

  it.each([
    ['its own folder', 'models/Thing.ts', "import { field } from './StandardModel'"],
    ['a lower floor', 'models/Thing.ts', "import { $user } from '@/state/user'"],
    ['a package', 'models/Thing.ts', "import { map } from 'nanostores'"],
    ["a route's view, lazily", 'router/general.ts', "const view = () => import('@/views/SplashIndex.vue')"],
    ['any floor from a test', 'lib/keys.test.ts', "import { startPage } from '@/startup'"],
    ['any floor from a test helper', 'test/helper.ts', "import { startPage } from '@/startup'"],
  ])('lets a module import %s', (_, file, line) => {
    expect(floorViolations(modules({ [file]: line }))).toEqual([])
  })

  it('names a folder that has no floor', () => {
    expect(floorViolations(modules({ 'helpers/a.ts': '' }))).toEqual([
      { file: 'helpers/a.ts', imports: '', reason: 'folder "helpers" has no floor' },
    ])
  })

  it('reads the imports of a component', () => {
    const component = "<script setup lang=\"ts\">\nimport { startPage } from '@/startup'\n</script>\n"
    expect(floorViolations(modules({ 'views/A.vue': component }))).toHaveLength(1)
  })
})
