// The marketplace: the account service's "/apps", opened in the user's browser.
import { open } from '@/api/shell'

export const marketplaceUrl = () => `${window.ROOT_URL}/apps`

export async function openExternal(url: string) {
  try {
    await open(url)
  } catch (error) {
    console.error(error)
  }
}
