// Names of the window events between the pages of different windows, and of
// the one page event that never leaves its page.
export const SYNC_USER_STATE = 'vormix://sync-user-state'
export const SYNC_LAST_FOCUSED_PID = 'vormix://sync-palette-state-lastFocusedPID'
export const WINDOW_REDIRECT = 'vormix://window-redirect'
export const SUBMIT_FORM_SHORTCUT = 'vormix://submit-form-shortcut'
export const OAUTH_ACCESS_TOKEN = 'vormix://oauth-access-token'
export const OAUTH_FAILURE = 'vormix://oauth-failure'
export const CLEAR_SEARCH_QUERY = 'vormix://clear-search-query'

export const MAIN_WINDOW = 'main'
export const PALETTE_WINDOW = 'palette'
export const OAUTH_WINDOW = 'oauth-window'
