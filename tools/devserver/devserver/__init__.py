"""Local stand-in of the service's servers: gateway, JSON-RPC, web services and update files."""
