curl -X PUT -H 'Content-Type: application/json' -d '{"a":1}' 'https://h.org/a?b=1'
