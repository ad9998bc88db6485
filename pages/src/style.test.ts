// @vitest-environment node
// The style sheet as the build makes it: the pages' own classes, the grey
// family, brisk animations, and dark variants that the root never enables.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import postcss from 'postcss'
import tailwindcss from 'tailwindcss'
import { describe, expect, it } from 'vitest'

const CONFIG = '../tailwind.config.js'
const SOURCE = resolve(process.cwd(), 'src/style.css')
const IMPORT_ANIMATIONS = "@import 'animate.css';"

// The sheet after Tailwind, for the given markup; the animation sheet that it
// imports first is left to the build.
async function buildSheet(markup: string): Promise<string> {
  const config = (await import(/* @vite-ignore */ CONFIG)).default
  const text = readFileSync(SOURCE, 'utf8').replace(IMPORT_ANIMATIONS, '')
  const result = await postcss([tailwindcss({ ...config, content: [{ raw: markup, extension: 'html' }] })]).process(
    text,
    { from: SOURCE },
  )
  return result.css
}

describe('style sheet', () => {
  it('starts with the animation sheet', () => {
    expect(readFileSync(SOURCE, 'utf8').trimStart().startsWith(IMPORT_ANIMATIONS)).toBe(true)
  })

  it('holds the own classes even where no page uses them yet', async () => {
    const css = await buildSheet('<p></p>')
    for (const name of ['btn', 'btn-sm', 'btn-primary', 'btn-secondary', 'btn-white', 'btn-primary-light', 'btn-ghost', 'input']) {
      expect(css, name).toMatch(new RegExp(`\\.${name}\\s*\\{`))
    }
    expect(css).toMatch(/\.animate-spin-reverse\s*\{\s*animation: spin-reverse 1s linear infinite/)
    expect(css).toMatch(/@keyframes spin-reverse\s*\{\s*from\s*\{\s*transform: rotate\(360deg\)/)
    expect(css).toMatch(/:root\s*\{\s*--animate-duration: 0\.4s;\s*--animate-delay: 0\.4s/)
  })

  it('uses the grey family and applies dark variants only below "dark"', async () => {
    const css = await buildSheet('<html class="ddark"><p class="bg-gray-50 text-gray-900 dark:bg-black"></p></html>')
    expect(css).toMatch(/\.bg-gray-50\s*\{[^}]*rgb\(250 250 250/)
    expect(css).toMatch(/\.text-gray-900\s*\{[^}]*rgb\(24 24 27/)
    expect(css).toMatch(/\.dark\\:bg-black:is\(\.dark \*\)\s*\{/)
    expect(css).not.toContain('.ddark')
  })
})
