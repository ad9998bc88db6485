// The command key's name in the hints the pages show: the shortcut
// recorder's example and the parameter form's key cap.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { commandKeyCap } from '@/shortcuts/keys'
import RecordingBox from './RecordingBox.vue'

afterEach(() => vi.unstubAllGlobals())

describe('the command key in hints', () => {
  it.each([
    ['macos', '⌘ + ⌥ + U', 'CMD'],
    ['linux', 'CTRL + ALT + U', 'CTRL'],
  ])('on %s the recorder suggests %s and the key cap reads %s', (os, example, cap) => {
    vi.stubGlobal('OS', os)
    const box = mount(RecordingBox, { props: { recording: true, keys: [] } })
    expect(box.text()).toContain(`Press on something like ${example}`)
    expect(commandKeyCap()).toBe(cap)
    box.unmount()
  })
})
