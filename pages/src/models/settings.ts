// The user's choices: the columns of the settings row whose id is 1.
import { firstMatch, insertRecords, updateWhere } from '@/database/statements'

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error))

export async function setSetting(key: string, value: unknown) {
  try {
    return await updateWhere('settings', { [key]: value }, 'id', 1)
  } catch (error) {
    console.error(describe(error))
    return undefined
  }
}

export async function getSetting(key: string): Promise<unknown> {
  try {
    const row = await firstMatch('settings', 'id', 1)
    return row ? row[key] : undefined
  } catch (error) {
    console.error(describe(error))
    return undefined
  }
}

// The settings row is made by no migration; the settings page makes it, with
// the columns' defaults, before its first write, so a choice is kept.
export async function ensureSettingsRow() {
  try {
    if ((await firstMatch('settings', 'id', 1)) === undefined) await insertRecords('settings', { id: 1 })
  } catch (error) {
    console.error(describe(error))
  }
}
