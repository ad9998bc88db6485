// The records a page lists, read once it is mounted. A read that fails is
// logged and leaves the list empty; `loading` ends either way, so a page
// can tell "none yet" from "still reading".
import { onMounted, ref, type Ref } from 'vue'

export function useRecords<T>(read: () => Promise<T[]>): { records: Ref<T[]>; loading: Ref<boolean> } {
  const records = ref<T[]>([]) as Ref<T[]>
  const loading = ref(true)
  onMounted(async () => {
    try {
      records.value = await read()
    } catch (error) {
      console.error(error)
    } finally {
      loading.value = false
    }
  })
  return { records, loading }
}
