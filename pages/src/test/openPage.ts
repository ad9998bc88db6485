// Mounts the main window's routes at `path` and waits until the page has
// drawn its heading and its reads from the databases are answered; the
// wrapper joins `mounted` so the test unmounts it.
import { expect, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { RouterView, type Router } from 'vue-router'
import { settled } from './sqlBridgePeer'

export async function openPage(makeRouter: () => Router, path: string, mounted: { unmount: () => void }[]) {
  const router = makeRouter()
  await router.push(path)
  const wrapper: VueWrapper = mount(RouterView, { global: { plugins: [router] }, attachTo: document.body })
  mounted.push(wrapper)
  await vi.waitFor(async () => {
    await flushPromises()
    expect(wrapper.find('h1').exists()).toBe(true)
  })
  await settled()
  await flushPromises()
  return { wrapper, router }
}
