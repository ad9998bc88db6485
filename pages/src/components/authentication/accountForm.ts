// The state of an account form: its messages and whether it waits for the
// service.
import { ref } from 'vue'
import { UNREACHABLE_SERVICE } from '@/account/authentication'

export function useAccountForm() {
  const waiting = ref(false)
  const messages = ref<string[]>([])
  // Runs the form's request with the button waiting; a request that throws
  // (the service cannot be reached) adds the message that says so.
  async function send(request: () => Promise<void>): Promise<void> {
    waiting.value = true
    try {
      await request()
    } catch {
      messages.value.push(UNREACHABLE_SERVICE)
    } finally {
      waiting.value = false
    }
  }
  return { waiting, messages, send }
}
