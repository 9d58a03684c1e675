// What the screen takes of the developer parameters, bundled alone by the bundle test.
export { currentDevRideParams } from "../dev-ride-params";
