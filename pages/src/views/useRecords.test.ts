import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { useRecords } from './useRecords'

// A page that shows what useRecords holds: "loading" or the records.
function page(read: () => Promise<string[]>) {
  return mount(
    defineComponent({
      setup() {
        const { records, loading } = useRecords(read)
        return () => h('p', loading.value ? 'loading' : records.value.join(','))
      },
    }),
  )
}

afterEach(() => vi.restoreAllMocks())

describe('useRecords', () => {
  it('is loading until the read ends, then holds its records', async () => {
    let finish: (records: string[]) => void = () => {}
    const wrapper = page(() => new Promise((resolve) => (finish = resolve)))
    await flushPromises()
    expect(wrapper.text()).toBe('loading')
    finish(['a', 'b'])
    await flushPromises()
    expect(wrapper.text()).toBe('a,b')
  })

  it('logs a read that fails and ends loading with no records', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
    const wrapper = page(() => Promise.reject(new Error('no such table: aliases')))
    await flushPromises()
    expect(wrapper.text()).toBe('')
    expect(consoleError).toHaveBeenCalledWith(new Error('no such table: aliases'))
  })
})
