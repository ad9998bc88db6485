// An origin nothing listens on, for an account service that cannot be
// reached: a loopback port that was free a moment ago.
import { createServer, type AddressInfo } from 'node:net'

export async function closedOrigin(): Promise<string> {
  const server = createServer()
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  const { port } = server.address() as AddressInfo
  await new Promise((done) => server.close(done))
  return `http://127.0.0.1:${port}`
}
