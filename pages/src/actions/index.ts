// Action requests: commands turned into authenticated HTTP requests, and
// their replies turned into `$response` or palette rows.
export { invoke, handleResponse, populateSuggestions, ACTION_KINDS } from './invoke'
export { performRequest, constructURL, replacePathParameters, constructPayload, getResponseFormat, FORMAT_HEADER } from './request'
export { Response, ACCEPTED_FORMATS } from './Response'
export { pluck, DELIMITER } from './pluck'
export { redirectHandler } from '@/suggestions/redirect'
export { AuthenticationMethod } from './AuthenticationMethod'
export { setAuthenticationMethod } from './accountAuthentication'
export { AuthenticationCredential, getAuthenticationCredential, EXPIRY_MARGIN_MS } from './credentials'
export { $response, resetResponse, toggleWaitingForResponse } from '@/stores/response'
