// A key listener on the whole window that lives exactly as long as the view
// that registers it. Modifier keys held with the key change nothing.
import { onBeforeUnmount, onMounted } from 'vue'

export function useWindowKey(key: string, handler: (event: KeyboardEvent) => unknown): void {
  const listener = (event: KeyboardEvent) => {
    if (event.key !== key || event.isComposing) return
    Promise.resolve(handler(event)).catch(console.error)
  }
  onMounted(() => window.addEventListener('keydown', listener))
  onBeforeUnmount(() => window.removeEventListener('keydown', listener))
}
