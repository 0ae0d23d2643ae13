// Starts the tracker of the npm package bittorrent-tracker (installed globally
// by scripts/install-deps.sh) on PORT: HTTP on every IPv4 and IPv6 address, UDP
// on 0.0.0.0 and ::, no WebSocket. Its server module is loaded alone, so that
// the package's WebRTC client (an optional native part) is never needed.
// Prints "ready" once it listens, then one line per announce:
//   announce ADDRESS PORT EVENT      (ADDRESS as the tracker saw it)
// Usage: node dual-stack-tracker.mjs PORT
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { pathToFileURL } from 'node:url'

const port = Number(process.argv[2])
if (!Number.isInteger(port) || port <= 0 || port > 65535) {
  console.error('usage: node dual-stack-tracker.mjs PORT')
  process.exit(2)
}
const globalModules = execFileSync('npm', ['root', '-g'], { encoding: 'utf8' }).trim()
const serverModule = path.join(globalModules, 'bittorrent-tracker', 'server.js')
const { default: Server } = await import(pathToFileURL(serverModule).href)

const server = new Server({ http: true, udp: true, ws: false, stats: false, trustProxy: false })
server.on('error', err => console.log(`error ${err.message}`))
server.on('warning', err => console.log(`warning ${err.message}`))
for (const event of ['start', 'update', 'complete', 'stop']) {
  server.on(event, (addr, params) => {
    const ip = params && params.ip ? params.ip : addr
    const peerPort = params && params.port ? params.port : ''
    console.log(`announce ${ip} ${peerPort} ${event}`)
  })
}
server.listen(port, { http: '::', udp: '0.0.0.0', udp6: '::' }, () => console.log('ready'))
const stop = () => server.close(() => process.exit(0))
process.on('SIGTERM', stop)
process.on('SIGINT', stop)
