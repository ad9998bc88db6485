import { afterEach, describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createFakeHost, useFakeHost, type FakeHost } from '@/test/fakeHost'

const host: FakeHost = createFakeHost()
useFakeHost(() => host)

// The page document as the palette window loads it; its body is in place
// before the page script runs, as in the window.
const PAGE = readFileSync(resolve(process.cwd(), 'palette.html'), 'utf8')
document.body.innerHTML = new DOMParser().parseFromString(PAGE, 'text/html').body.innerHTML

const { paletteShell, SHELL_ID, takeShell } = await import('@/paletteShell')
const { PALETTE_ROUTES } = await import('@/router/palette')
const { default: Palette } = await import('@/Palette.vue')
const { default: SuggestionIndex } = await import('@/views/palette/SuggestionIndex.vue')

// Classes that find the view's parts (tests, the view's own code); the shell
// leaves them out, so nothing finds it in the view's place.
const MARKERS = new Set(['suggestion-index', 'command-input', 'suggestion-list', 'suggestion-row', 'suggestion-title', 'suggestion-subtitle'])
// What makes the view work rather than look.
const BEHAVIOUR = new Set(['id', 'class', 'inert', 'aria-hidden', 'readonly', 'tabindex', 'autocomplete', 'autocorrect', 'autocapitalize', 'spellcheck'])

// What an element looks like: its tag, classes, drawing attributes, text
// and children, in order.
function look(node: Node): unknown {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent?.trim() || null
  if (node.nodeType !== Node.ELEMENT_NODE) return null
  const element = node as Element
  const attributes = [...element.attributes]
    .filter((a) => !BEHAVIOUR.has(a.name) && !a.name.startsWith('data-'))
    .map((a) => `${a.name}=${a.value}`)
    .sort()
  return {
    tag: element.tagName.toLowerCase(),
    classes: [...element.classList].filter((c) => !MARKERS.has(c)).sort(),
    attributes,
    children: [...element.childNodes].map(look).filter((c) => c !== null),
  }
}

const shellElement = () => {
  const holder = document.createElement('div')
  holder.innerHTML = paletteShell
  return holder.firstElementChild as Element
}

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

describe("the palette's shell", () => {
  it('is read from the page document before the root is mounted, and takes no input', () => {
    const shell = shellElement()
    expect(shell.id).toBe(SHELL_ID)
    expect(shell.hasAttribute('inert')).toBe(true)
    expect(shell.querySelector('input')?.hasAttribute('readonly')).toBe(true)
    expect([...MARKERS].filter((marker) => shell.querySelector(`.${marker}`))).toEqual([])
  })

  it.each([
    ['', true],
    ['#/', true],
    ['#/response/', false],
    ['#/onboarding', false],
  ])('opened at "%s", the page shows it: %s', (hash, shown) => {
    const page = new DOMParser().parseFromString(PAGE, 'text/html')
    expect(takeShell(page, hash) !== '').toBe(shown)
    expect(page.getElementById(SHELL_ID) !== null).toBe(shown)
  })

  it('looks like the default view before anything is typed', async () => {
    const router = createRouter({ history: createMemoryHistory(), routes: PALETTE_ROUTES })
    await router.push('/')
    wrapper = mount(SuggestionIndex, { global: { plugins: [router] } })
    await flushPromises()
    expect(look(shellElement())).toEqual(look(wrapper.element))
  })

  it('stands in the root until the first view has loaded, then the view alone', async () => {
    let load: (view: object) => void = () => {}
    const View = defineComponent({ render: () => h('p', { class: 'first-view' }, 'first view') })
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ path: '/', component: () => new Promise<object>((resolve) => (load = resolve)) }],
    })
    void router.push('/')
    wrapper = mount(Palette, { global: { plugins: [router] } })
    await flushPromises()
    expect(wrapper.find(`#${SHELL_ID}`).exists()).toBe(true)
    expect(wrapper.text()).toContain("What's on your mind today?")
    load(View)
    await flushPromises()
    expect(wrapper.find(`#${SHELL_ID}`).exists()).toBe(false)
    expect(wrapper.find('.palette-root > .first-view').text()).toBe('first view')
  })
})
